# Runs at install time (cmake --install, make install, cpack), twice. ORVAK_INSTALL_STEP "check",
# before anything is copied: refuses a prefix the desktop entry cannot name the program in.
# "entries", after everything else: writes the desktop entry for the prefix being installed into,
# then the list of every installed file for `make uninstall`.
# Set by the caller: ORVAK_BUNDLE_ID, ORVAK_ENTRY_TEMPLATE, ORVAK_STAGE, ORVAK_BINDIR, ORVAK_DATADIR.
if(IS_ABSOLUTE "${ORVAK_BINDIR}")
  set(ORVAK_EXEC "${ORVAK_BINDIR}/orvak")
else()
  set(ORVAK_EXEC "${CMAKE_INSTALL_PREFIX}/${ORVAK_BINDIR}/orvak")
endif()
# Exec and TryExec take the path as it is: one that would need quoting there is refused here
# rather than installed as an entry that starts nothing.
if(ORVAK_EXEC MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`=%]")
  message(FATAL_ERROR "install: a desktop entry cannot name the program in this prefix as it is "
                      "(it holds a space, a quote or one of \\><~|&;$*?#()`=%): ${CMAKE_INSTALL_PREFIX}")
endif()
if(ORVAK_INSTALL_STEP STREQUAL "check")
  return()
endif()
configure_file("${ORVAK_ENTRY_TEMPLATE}" "${ORVAK_STAGE}/${ORVAK_BUNDLE_ID}.desktop" @ONLY)
file(INSTALL "${ORVAK_STAGE}/${ORVAK_BUNDLE_ID}.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVAK_DATADIR}/applications")

# A package (cpack, or any install into DESTDIR) is the package manager's to list and remove.
if("$ENV{DESTDIR}" STREQUAL "")
  set(_manifest "${ORVAK_DATADIR}/orvak/installed-files")
  set(_relative)
  foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(RELATIVE_PATH _rel "${CMAKE_INSTALL_PREFIX}" "${_file}")
    list(APPEND _relative "${_rel}")
  endforeach()
  list(APPEND _relative "${_manifest}")
  list(JOIN _relative "\n" _text)
  file(WRITE "${ORVAK_STAGE}/installed-files" "${_text}\n")
  file(INSTALL "${ORVAK_STAGE}/installed-files" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVAK_DATADIR}/orvak")
  # Menus and links see the new entry now rather than at the next login, where the tools are
  # there; a theme that keeps an icon cache gets it refreshed (none is made where none was).
  find_program(_update_desktop_database update-desktop-database)
  if(_update_desktop_database)
    execute_process(COMMAND "${_update_desktop_database}" -q "${CMAKE_INSTALL_PREFIX}/${ORVAK_DATADIR}/applications")
  endif()
  find_program(_update_icon_cache gtk-update-icon-cache)
  if(_update_icon_cache AND EXISTS "${CMAKE_INSTALL_PREFIX}/${ORVAK_DATADIR}/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${_update_icon_cache}" -q -t "${CMAKE_INSTALL_PREFIX}/${ORVAK_DATADIR}/icons/hicolor")
  endif()
endif()
