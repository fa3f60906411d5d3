// "Add an App…" on an X server with a window manager when one is installed (openbox), in the
// application's own style: the chooser is painted without being resized first, lists the
// installed applications by name (hidden ones left out) with their icons, searches, and hands back
// desktop-file ids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QListWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <xcb/xcb.h>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/views/app_look.h"
#include "app/views/look/controls.h"
#include "app/views/look/palette.h"
#include "app/views/settings/app_chooser.h"
#include "tests/overlay_desktop/desktop_widgets.h"

namespace orvak::views::settings {
namespace {

void writeEntry(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A window manager says it runs by naming its check window on the root window (EWMH).
bool windowManagerRunning() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (atom == nullptr) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* prop =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  std::free(atom);
  const bool set = prop != nullptr && xcb_get_property_value_length(prop) == 4;
  std::free(prop);
  return set;
}

double shareOf(const QImage& img, QRgb colour) {
  if (img.isNull()) return 0;
  int hits = 0, total = 0;
  for (int y = 0; y < img.height(); y += 3) {
    for (int x = 0; x < img.width(); x += 3) {
      ++total;
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= 2 && std::abs(qGreen(p) - qGreen(colour)) <= 2 &&
          std::abs(qBlue(p) - qBlue(colour)) <= 2) {
        ++hits;
      }
    }
  }
  return double(hits) / total;
}

TEST(AppChooserDesktop, PaintsBeforeAnyResizeAndChoosesInstalledAppsByName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString apps = dir.path() + "/share/applications";
  ASSERT_TRUE(QDir().mkpath(apps));
  // A red icon file, to find in the dialog's pixels.
  QImage icon(48, 48, QImage::Format_ARGB32);
  icon.fill(QColor(220, 20, 20));
  ASSERT_TRUE(icon.save(dir.path() + "/alpha.png"));
  writeEntry(apps + "/org.example.Alpha.desktop",
             "[Desktop Entry]\nType=Application\nName=Alpha Reader\nIcon=" + (dir.path() + "/alpha.png").toUtf8() + "\n");
  writeEntry(apps + "/beta-notes.desktop", "[Desktop Entry]\nType=Application\nName=Beta Notes\n");
  writeEntry(apps + "/helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
  ::setenv("XDG_DATA_HOME", (dir.path() + "/none").toUtf8().constData(), 1);
  ::setenv("XDG_DATA_DIRS", (dir.path() + "/share").toUtf8().constData(), 1);

  // The window manager the chooser was seen unpainted under, where this machine has it.
  QProcess wm;
  if (!QStandardPaths::findExecutable("openbox").isEmpty()) {
    wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm.setStandardOutputFile(QProcess::nullDevice());
    wm.start("openbox", {});
    ASSERT_TRUE(waitFor(windowManagerRunning)) << "openbox took over the screen";
  }

  AppLook::apply("light", [] { return look::Appearance::light; });
  QWidget parent;
  parent.resize(700, 500);
  // A window mapped while the window manager is still starting can be left unmanaged and never
  // exposed: shown again, the manager takes it.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    if (attempt > 0) parent.hide();
    parent.show();
    shown = waitFor([&] { return parent.windowHandle() && parent.windowHandle()->isExposed(); }, 3000);
  }
  ASSERT_TRUE(shown);

  std::optional<std::vector<std::string>> answer;
  auto* dialog = dynamic_cast<AppChooser*>(chooseApplications(&parent, {}, [&](std::vector<std::string> ids) { answer = ids; }));
  ASSERT_NE(dialog, nullptr);
  const bool exposed = waitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); });
  ASSERT_TRUE(exposed);
  const QSize opened = dialog->size();

  // The window's own pixels, as `xwd -id` reads them: the paper colour and the icon.
  const QRgb paper = look::Margin::paper.resolve(look::Appearance::light).rgb();
  QImage shot;
  const bool painted = waitFor(
      [&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(dialog->winId()).toImage();
        return shareOf(shot, paper) > 0.15 && shareOf(shot, qRgb(0, 0, 0)) < 0.02 && shareOf(shot, qRgb(220, 20, 20)) > 0.001;
      },
      5000);
  EXPECT_TRUE(painted) << "paper " << shareOf(shot, paper) << ", black " << shareOf(shot, qRgb(0, 0, 0)) << ", icon "
                       << shareOf(shot, qRgb(220, 20, 20));
  EXPECT_EQ(dialog->size(), opened) << "painted without a resize";

  EXPECT_EQ(dialog->shownNames(), (std::vector<QString>{"Alpha Reader", "Beta Notes"}));
  dialog->search()->setText("beta");
  EXPECT_EQ(dialog->shownNames(), (std::vector<QString>{"Beta Notes"}));
  EXPECT_FALSE(dialog->neverRead()->isEnabled()) << "nothing chosen yet";
  dialog->list()->setCurrentRow(1);  // Beta Notes, the one the search left
  ASSERT_TRUE(dialog->neverRead()->isEnabled());
  dialog->neverRead()->click();
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::vector<std::string>{"beta-notes"});
}

}  // namespace
}  // namespace orvak::views::settings
