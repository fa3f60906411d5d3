// Programs known by identifier: Linux desktop entry, Flatpak and window class ids, and the
// cleaner's modes they switch on.
#include "core/page/app_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/page/cleaner_stages.h"
#include "core/page/profiles/program_ids.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

TEST(AppIds, DesktopIdsMatchInAnyCaseWithOrWithoutTheirEnding) {
  const struct {
    const char* id;
    const char* known;
    bool same;
  } cases[] = {
      {"chromium", "chromium", true},
      {"Chromium", "chromium", true},
      {"chromium.desktop", "chromium", true},
      {"org.chromium.Chromium.desktop", "org.chromium.Chromium", true},
      {"ORG.GNOME.EVINCE.DESKTOP", "org.gnome.Evince", true},
      {"org.keepassxc.KeePassXC", "org.keepassxc.keepassxc", true},
      {"chromium-browser", "chromium", false},
      {"chromium.desktop.bak", "chromium", false},
      {"", "chromium", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppIds::same(c.id, c.known), c.same) << c.id << " / " << c.known;
  EXPECT_FALSE(AppIds::isOneOf(std::nullopt, AppIds::chromiumBrowsers));
}

TEST(AppIds, EachProgramGetsTheCleanersModesOfItsKind) {
  struct Modes {
    bool pdf, mailApp, pageReader, quotedReplyCut;
    bool operator==(const Modes&) const = default;
  };
  constexpr Modes browser{false, false, true, false};
  constexpr Modes pdf{true, false, true, false};
  constexpr Modes mail{false, true, false, true};
  constexpr Modes none{false, false, false, false};
  // Each family by the ways Linux names a program: package entry, Flatpak id, window class, with
  // or without the entry's ending, in any case; and ids that only resemble one.
  const struct {
    std::optional<std::string> id;
    Modes modes;
  } cases[] = {
      {"chromium", browser},
      {"org.chromium.Chromium", browser},
      {"Chromium.desktop", browser},
      {"firefox-esr", browser},
      {"org.mozilla.firefox", browser},
      {"org.gnome.Epiphany", browser},
      {"org.gnome.Evince", pdf},
      {"okular", pdf},
      {"ORG.PWMT.ZATHURA.DESKTOP", pdf},
      {"org.mozilla.Thunderbird", mail},
      {"evolution", mail},
      {"org.gnome.TextEditor", none},
      {"evince-previewer", none},
      {"chromium-browser-old", none},
      {std::nullopt, none},
  };
  for (const auto& c : cases) {
    const auto m = Cleaner::detail::PageModes::from(orvak::profileFor(c.id), std::nullopt);
    EXPECT_EQ((Modes{m.pdf, m.mailApp, m.pageReader, m.quotedReplyCut}), c.modes) << c.id.value_or("(none)");
  }
}

}  // namespace
}  // namespace orvak
