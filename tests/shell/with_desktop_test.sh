#!/usr/bin/env bash
# The private test desktop (scripts/with-desktop) returns its command's own status, lets nothing of
# the caller's session in, and leaves nothing of itself running or mounted: whatever the command
# started, mounted or left behind, and when the desktop itself is killed.
#   with_desktop_test.sh WITH_DESKTOP CASE     CASE: status | session | leftovers | killed | mount
set -uo pipefail
desktop=$1
case_name=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The processes still carrying the desktop's mark, zombies aside (their environment is empty).
marked() { grep -lzxF "ORVAK_DESKTOP=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3; }
running() { [[ -n $1 && -r /proc/$1/stat ]] && [[ $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) != Z ]]; }
# Nothing of the desktop in $1 is left: no process, no mount, no folder.
expect_gone() {
  local dir=$1 what=$2
  [[ -n $dir ]] || { fail "$what: the command never said where its desktop was"; return; }
  local left
  left=$(marked "$dir")
  [[ -z $left ]] || fail "$what: still running: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  ! grep -qF " $dir/" /proc/self/mountinfo || fail "$what: still mounted: $(grep -F " $dir/" /proc/self/mountinfo)"
  [[ ! -e $dir ]] || fail "$what: $dir is still there"
}

case $case_name in
  status)
    while IFS='|' read -r command expected; do
      "$desktop" sh -c "$command"
      got=$?
      ((got == expected)) || fail "'$command' gave $got, not $expected"
    done <<'EOF'
true|0
exit 3|3
kill -TERM $$|143
EOF
    ;;

  session)
    # The caller's session: a bus, an accessibility bus, a keyring, an agent and portal settings.
    out=$(DBUS_SESSION_BUS_ADDRESS=unix:path=/outer/bus AT_SPI_BUS_ADDRESS=unix:path=/outer/a11y \
      GNOME_KEYRING_CONTROL=/outer/keyring SSH_AUTH_SOCK=/outer/ssh GTK_USE_PORTAL=1 \
      QT_QPA_PLATFORMTHEME=xdgdesktopportal XDG_CURRENT_DESKTOP=GNOME "$desktop" sh -c '
        env | grep -E "/outer|^GTK_USE_PORTAL=|^QT_QPA_PLATFORMTHEME=|^XDG_CURRENT_DESKTOP=" | sed "s/^/leaked: /"
        case $DBUS_SESSION_BUS_ADDRESS in unix:path=$ORVAK_DESKTOP/*) echo "bus: own" ;; esac
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.ListActivatableNames | sed "s/^/activatable: /"
        gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
          --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled | sed "s/^/accessibility: /"')
    ! grep -q '^leaked: ' <<<"$out" || fail "the caller's session reached the command: $(grep '^leaked: ' <<<"$out")"
    grep -qx 'bus: own' <<<"$out" || fail "the command is not on the desktop's own bus: $out"
    grep -qxF "activatable: (['org.freedesktop.DBus', 'org.a11y.Bus'],)" <<<"$out" ||
      fail "the bus can start more than the accessibility bus: $(grep '^activatable: ' <<<"$out")"
    grep -qxF 'accessibility: (<true>,)' <<<"$out" || fail "accessibility is not on: $out"
    ;;

  leftovers)
    # A daemon that left its parent and ignores SIGTERM, and a child left in the background.
    "$desktop" sh -c '
      echo "$ORVAK_DESKTOP" >"$1/desktop"
      setsid sh -c "trap \"\" TERM; echo \$\$ >$1/daemon; exec sleep 600" </dev/null >/dev/null 2>&1 &
      sleep 600 </dev/null >/dev/null 2>&1 &
      echo $! >"$1/child"
      while [ ! -s "$1/daemon" ]; do sleep 0.05; done
      exit 5' sh "$scratch"
    got=$?
    ((got == 5)) || fail "a command that left processes behind gave $got, not 5"
    for p in "$(cat "$scratch/daemon")" "$(cat "$scratch/child")"; do
      ! running "$p" || fail "process $p the command left is still running: $(tr '\0' ' ' <"/proc/$p/cmdline")"
    done
    expect_gone "$(cat "$scratch/desktop")" "after a command that left processes"
    ;;

  killed)
    # The desktop killed outright, as a test's time-out does: its watcher cleans up behind it.
    "$desktop" sh -c 'echo "$ORVAK_DESKTOP" >"$1/desktop"; exec sleep 600' sh "$scratch" &
    pid=$!
    for _ in $(seq 1 400); do
      [[ -s $scratch/desktop ]] && break
      sleep 0.05
    done
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    dir=$(cat "$scratch/desktop")
    for _ in $(seq 1 200); do
      [[ -z $(marked "$dir") && ! -e $dir ]] && break
      sleep 0.05
    done
    expect_gone "$dir" "after the desktop was killed"
    ;;

  mount)
    # The document portal mounts its file system in the runtime folder; started here by hand,
    # since the desktop's bus starts no portal of its own.
    portal=${ORVAK_DOCUMENT_PORTAL:-/usr/libexec/xdg-document-portal}
    [[ -x $portal ]] || { echo "FAIL: no document portal at $portal (scripts/packages.txt installs it)"; exit 1; }
    if [[ ! -c /dev/fuse ]]; then
      echo "skipped: this machine has no /dev/fuse"
      exit 77
    fi
    "$desktop" sh -c '
      echo "$ORVAK_DESKTOP" >"$1/desktop"
      "$2" </dev/null >/dev/null 2>&1 &
      gdbus wait --session --timeout 20 org.freedesktop.portal.Documents || exit 90
      gdbus call --session --dest org.freedesktop.portal.Documents --object-path /org/freedesktop/portal/documents \
        --method org.freedesktop.portal.Documents.GetMountPoint >/dev/null || exit 91
      grep -qF " $XDG_RUNTIME_DIR/doc " /proc/self/mountinfo || exit 92
      exit 6' sh "$scratch" "$portal"
    got=$?
    ((got == 6)) || fail "a command that mounted the document portal gave $got, not 6 (90: no portal, 91: no mount point, 92: not mounted)"
    expect_gone "$(cat "$scratch/desktop")" "after a command that mounted a file system"
    # The portal unmounts its file system itself when stopped (or has fusermount do it when
    # killed); a mount that nobody is left to take down is the desktop's to unmount before it
    # removes its folder. Made where this test may mount.
    rm -f "$scratch/desktop"
    "$desktop" sh -c '
      echo "$ORVAK_DESKTOP" >"$1/desktop"
      mkdir "$XDG_RUNTIME_DIR/held"
      mount -t tmpfs tmpfs "$XDG_RUNTIME_DIR/held" 2>/dev/null || exit 77
      touch "$XDG_RUNTIME_DIR/held/file"
      exit 7' sh "$scratch"
    got=$?
    if ((got == 77)); then
      echo "a mount nobody takes down: not tried, this test may not mount here"
    else
      ((got == 7)) || fail "a command that left a mount behind gave $got, not 7"
      expect_gone "$(cat "$scratch/desktop")" "after a command that left a mount behind"
    fi
    ;;

  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if ((failures)); then exit 1; fi
echo "with-desktop $case_name: ok"
