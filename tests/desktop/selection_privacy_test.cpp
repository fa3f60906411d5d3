// A selection the window in front does not show never starts a read. X's primary selection is
// held by one browser process for all its tabs, and by a terminal long after another window came
// to the front: a secret selected in a field of one tab, with a PDF brought to the front in
// another tab by the keyboard (no click to take the selection away), is held by the very process
// whose PDF is read; a terminal's selection is held while Evince is read.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/read_session.h"
#include "platform/linux/x11_workspace.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/temp_home.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const std::string kSecret = "correct horse battery staple";
const fs::path kPdfFolder = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";

bool harbourPdfShown(const Capture& c) {
  return c.clean.text.find("The old light on the north pier") != std::string::npos;
}

// Whether the process holds the secret as the primary selection, asked until it does (a program
// takes the selection a moment after the button is let go), bounded.
bool holdsTheSecret(x11::X11Workspace& workspace, pid_t pid) {
  return test::pollUntil(20, [&] {
    const auto held = workspace.primarySelection(pid);
    return held && held->text.find(kSecret) != std::string::npos;
  });
}

// What a double tap would read of the window in front: neither the secret nor a selection
// standing for it.
void expectTheSecretUnread(const Capture& read, ClickTracker& clicks) {
  EXPECT_FALSE(read.selectedText) << "selected: \"" << *read.selectedText << "\"";
  EXPECT_FALSE(ReadSession::selectionHeld(read, &clicks));
  EXPECT_EQ(read.clean.text.find("horse battery"), std::string::npos) << read.clean.text;
}

// The browser shows the field's tab first and the PDF's tab second; the next tab is brought
// forward by the keyboard (Ctrl+Page Down, the same in both browsers).
void aSecretInAnotherTabIsNotRead(std::unique_ptr<test::ChildProcess> browser, const std::string& bundleId) {
  test::ProgramReader reader(browser->pid(), bundleId);
  ASSERT_TRUE(reader.ready()) << "the browser never came to the front";
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  std::string last;
  const auto signIn = reader.captureUntil(
      [](const Capture& c) { return c.clean.text.find("Sign in to the harbour office") != std::string::npos; }, 60,
      &last);
  ASSERT_TRUE(signIn) << "the field's tab was never read; last read:\n" << last;
  // The field has the focus from the page's start: select all of it, as the user shows a password
  // and selects it to copy.
  ASSERT_TRUE(test::pollUntil(30, [&] {
    test::pressKey(XK_End);
    test::pressKey(XK_Home, {XK_Shift_L});
    const auto held = workspace->primarySelection(browser->pid());
    return held && held->text.find(kSecret) != std::string::npos;
  })) << "the secret was never selected";

  test::pressKey(XK_Page_Down, {XK_Control_L});
  const auto pdf = reader.captureUntil(harbourPdfShown, 120, &last);
  ASSERT_TRUE(pdf) << "the PDF's tab never came to the front; last read:\n" << last;
  EXPECT_EQ(pdf->profile->family, ProgramFamily::pdfViewer);
  // The browser reading its PDF still holds the secret: only where it stands keeps it unread.
  ASSERT_TRUE(holdsTheSecret(*workspace, browser->pid()));
  expectTheSecretUnread(*pdf, reader.clicks());
}

std::string pdfAddress(const std::string& name) { return "file://" + (kPdfFolder / name).string(); }

TEST(SecretInAnotherTab, IsNotReadWhenChromiumShowsAPdfInFront) {
  aSecretInAnotherTabIsNotRead(
      test::startChromium(pdfAddress("harbour.pdf"), {test::fixturePage("secret_field.html")}), "chromium");
}

TEST(SecretInAnotherTab, IsNotReadWhenFirefoxShowsAPdfInFront) {
  aSecretInAnotherTabIsNotRead(
      test::startFirefox(test::fixturePage("secret_field.html"), {}, {pdfAddress("harbour.pdf")}), "firefox-esr");
}

TEST(SecretInAnotherProgram, ATerminalsSelectionIsNotReadWhenEvinceIsInFront) {
  const auto home = test::freshDir("selection-home");
  const std::vector<std::string> env{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string()};
  test::ChildProcess terminal({"xfce4-terminal", "--disable-server", "--geometry", "100x30", "-x", "sh", "-c",
                               "echo The password is " + kSecret + " for now; exec sleep 600"},
                              env, true);
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  {
    test::ProgramReader reader(terminal.pid(), "xfce4-terminal");
    ASSERT_TRUE(reader.ready()) << "the terminal never came to the front";
    std::string last;
    const auto shown = reader.captureUntil(
        [](const Capture& c) { return c.clean.text.find(kSecret) != std::string::npos; }, 60, &last);
    ASSERT_TRUE(shown) << "the terminal never showed the secret; last read:\n" << last;
    const auto words = test::rangeOf(*shown, kSecret);
    ASSERT_TRUE(words);
    const auto band = reader.band(*shown, *words);
    ASSERT_FALSE(band.empty());
    const auto& first = band.front();
    const auto& end = band.back();
    reader.drag({first.x + 2, first.y + first.height / 2}, {end.x + end.width - 2, end.y + end.height / 2});
    ASSERT_TRUE(holdsTheSecret(*workspace, terminal.pid())) << "the secret was never selected";
  }

  test::ChildProcess evince({"evince", (kPdfFolder / "harbour.pdf").string()}, env, true);
  test::ProgramReader reader(evince.pid(), "evince");
  ASSERT_TRUE(reader.ready()) << "Evince never came to the front";
  std::string last;
  const auto pdf = reader.captureUntil(harbourPdfShown, 60, &last);
  ASSERT_TRUE(pdf) << "Evince's document was never read; last read:\n" << last;
  ASSERT_TRUE(holdsTheSecret(*workspace, terminal.pid()));
  expectTheSecretUnread(*pdf, reader.clicks());
}

}  // namespace
}  // namespace orvak
