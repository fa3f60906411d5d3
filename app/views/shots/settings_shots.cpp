/*
 * Builds the settings entries of the shot table: each entry names a picture, the options it
 * accepts, and a function that builds a widget over throwaway preferences and sample data, then
 * paints it offscreen. ShotPrefs gives each render its own preference store in a temporary folder.
 * shotKeyCode turns --key into a hotkey code. settingsShot turns the page, toggle, list and
 * permission options into preference and host state before painting a whole SettingsPane through
 * renderPane. Plain content is wrapped in ShotPaper and painted by renderTall, and the voice and
 * section tables are appended after the local entries.
 */
#include "app/views/shots/settings_shots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/prefs.h"
#include "app/settings_pages/cheat_sheet.h"
#include "app/settings_pages/settings_host.h"
#include "app/views/look/controls.h"
#include "app/views/look/palette.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/app_chooser.h"
#include "app/views/settings/cheat_sheet_view.h"
#include "app/views/settings/help_page.h"
#include "app/views/settings/rows.h"
#include "app/views/settings/settings_pane.h"
#include "app/views/settings/settings_sections.h"
#include "platform/keys.h"

namespace orvak::views::settings {

// Kept as an incomplete type in the header; the folder and everything written into it are removed
// when the QTemporaryDir is destroyed.
struct ShotPrefs::Folder {
  QTemporaryDir dir;
};

// folder_ is declared before prefs_, so the folder exists when the store path is built, and prefs_
// is destroyed before the folder is removed.
ShotPrefs::ShotPrefs() : folder_(std::make_unique<Folder>()) {
  const auto file = std::filesystem::path(folder_->dir.path().toStdString()) / "defaults.json";
  prefs_ = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(file));
}

// Defined here, where Folder is complete, because unique_ptr<Folder> needs the full type to delete
// it.
ShotPrefs::~ShotPrefs() = default;

// The content is reparented, so the paper owns it. The height of 1 only fixes the width;
// renderTall later measures the height the content wants at that width.
ShotPaper::ShotPaper(QWidget* content, int width, int margin) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(margin, margin, margin, margin);
  content->setParent(this);
  column->addWidget(content);
  resize(width, 1);
}

// An opaque fill over the whole widget, so the picture is not left on the image's transparent
// background.
void ShotPaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), look::Margin::paper.color());
}

// With no --key the fallback is returned. "108" gives 108. "12x" parses 12, but used is 2 of 3
// characters, so it throws. "70000" is over 65535 and throws.
std::uint16_t shotKeyCode(const ShotOptions& options, std::uint16_t fallback) {
  const auto v = options.value("--key");
  if (!v) return fallback;
  std::size_t used = 0;
  unsigned long code = 0;
  try {
    code = std::stoul(*v, &used);
  } catch (const std::exception&) {
    // A non-number or a value too big for unsigned long lands here; used is set to 0 so the check
    // below reports it with the same message.
    used = 0;
  }
  if (used == 0 || used != v->size() || code > 65535) {
    throw std::invalid_argument("--key takes a key code from 0 to 65535");
  }
  return static_cast<std::uint16_t>(code);
}

namespace {

// The stack paper takes the content as a child, so both are destroyed when this returns.
QImage render(QWidget* content, int width, double scale) {
  ShotPaper paper(content, width);
  return renderTall(paper, width, scale);
}

// The whole page, scrolled to the top, as tall as its content at `width`.
QImage renderPane(SettingsPane& pane, int width, double scale) {
  // show() with WA_DontShowOnScreen polishes and lays the pane out without putting a window on
  // screen.
  pane.setAttribute(Qt::WA_DontShowOnScreen);
  pane.show();
  // A provisional height is used only so that, after the events run, the viewport has its real
  // width, with the frame and any scroll bar taken out.
  pane.resize(width, 800);
  QApplication::processEvents();
  // The content is measured at the viewport's width, not the pane's, since the frame takes part of
  // the pane.
  const int inner = pane.viewport()->width();
  const int height =
      pane.widget()->hasHeightForWidth() ? pane.widget()->heightForWidth(inner) : pane.widget()->sizeHint().height();
  // The pane's own chrome is added back, so the viewport is exactly as tall as the content and
  // nothing scrolls. A pane of 800 with a viewport of 780 has 20 of chrome; content of 1500 gives
  // a pane of 1520.
  pane.resize(width, height + (pane.height() - pane.viewport()->height()));
  QApplication::processEvents();
  // Sized in device pixels: 900 x 1520 at scale 2 is 1800 x 3040, and the pixel ratio keeps
  // painting in logical coordinates.
  QImage img((QSizeF(pane.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  pane.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The answers a settings page gets in a picture.
class ShotHost final : public SettingsHost {
 public:
  // Set by settingsShot from --ax, --mic and --not-installed before the pane is built.
  bool ax = true;
  platform::MicAccess micAccess = platform::MicAccess::granted;
  bool installed = true;
  bool accessibility() const override { return ax; }
  platform::MicAccess mic() const override { return micAccess; }
  // Always returns subscription 1 and never calls back, so the permission state stays as it was
  // set.
  std::uint64_t observePermissions(std::function<void()>) override { return 1; }
  void unobservePermissions(std::uint64_t) override {}
  void showOnboarding() override {}
  void showFeedback(std::optional<std::string>) override {}
  std::optional<std::string> signedInEmail() const override { return std::nullopt; }
  // A fixed last read, so the page has a timing to show.
  std::optional<ReadTiming> lastRead() const override {
    ReadTiming t;
    t.engine = "inworld";
    t.firstAudioSampleMs = 412.6;
    return t;
  }
  bool loginItemCanRegister() const override { return installed; }
  void chooseApplications(std::function<void(std::vector<std::string>)>) override {}
  void openLogsFolder() override {}
};

QImage settingsShot(double scale, const ShotOptions& o) {
  // Declared before the pane, so it is destroyed after it; the pane and the page builders refer to
  // p.
  ShotPrefs prefs;
  Prefs& p = prefs.prefs();
  // The current hotkey code is the fallback, so without --key the store's own value stays.
  p.setHotkeyCode(shotKeyCode(o, p.hotkeyCode()));
  const auto pageName = o.value("--page").value_or("general");
  const auto page = MainModel::page(pageName);
  // Any --page name that MainModel::page does not know is refused here.
  if (!page) throw std::invalid_argument("--page takes general, advanced, account, voice, pronunciation, keys or help");
  // A missing option gives the fallback, and only "on" and "off" are taken. "--highlight yes"
  // throws with the option's name.
  auto onOff = [&](const char* name, bool fallback) {
    const auto v = o.value(name);
    if (!v) return fallback;
    if (*v != "on" && *v != "off") throw std::invalid_argument(std::string(name) + " takes on or off");
    return *v == "on";
  };
  p.setHighlightAsItReads(onOff("--highlight", true));
  p.setAlwaysOnListening(onOff("--listen", false));
  if (const auto a = o.value("--appearance")) p.setAppearance(*a);
  // Pieces are split at commas, and empty ones are dropped. "a,,b," gives "a" (from 0), an empty
  // piece (from 2), "b" (from 3), then an empty tail from 5, when find returns npos and the loop
  // breaks: {"a", "b"}.
  if (const auto list = o.value("--never-read")) {
    std::vector<std::string> ids;
    std::size_t from = 0;
    // The <= lets the piece after a trailing comma be read; substr at size() is valid and yields
    // an empty string.
    while (from <= list->size()) {
      const auto comma = list->find(',', from);
      const auto id = list->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      if (!id.empty()) ids.push_back(id);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    p.setNeverReadApps(ids);
  }
  ShotHost host;
  host.ax = onOff("--ax", true);
  // "granted" keeps the host's default, and any word but the three throws.
  if (const auto m = o.value("--mic")) {
    if (*m == "denied")
      host.micAccess = platform::MicAccess::denied;
    else if (*m == "not-asked")
      host.micAccess = platform::MicAccess::notAsked;
    else if (*m != "granted")
      throw std::invalid_argument("--mic takes granted, denied or not-asked");
  }
  host.installed = !o.flag("--not-installed");
  // Builders for the pages that need data, over samples; the pronunciation and voice pages share p
  // with the rest of the pane.
  SettingsPane::Pages pages;
  pages.account = [] { return sampleAccountPage(true); };
  pages.pronunciation = [&p] { return samplePronunciationPage(p); };
  pages.voice = [&p] { return sampleVoicePage(p); };
  pages.keys = [] { return new KeysTab(std::make_shared<Secrets>(nullptr)); };
  SettingsPane pane(host, p, *page, pages);
  // The pane is painted 900 wide, as tall as its page.
  return renderPane(pane, 900, scale);
}

// A section with every kind of row, and an empty section after it.
QWidget* rowsSample() {
  // The caller takes ownership; render reparents the page onto a ShotPaper.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  auto* rows = new MSection("Every kind of row");
  rows->addRow("No caption", std::nullopt, new look::OrbitSwitch);
  rows->addRow("A long caption",
               QString("This caption goes on long enough to wrap onto a second and a third line, so the row grows "
                       "taller than its least height while the label and the control stay centred in it."),
               new look::MarginButton("Open…", false));
  // A null trailing widget gives a row with nothing at its right.
  rows->addRow("Nothing at the right", QString("The trailing view is empty."), nullptr);
  rows->addText("Free text in the card: no hairline under it, only the card's side insets.");
  rows->addRow("Last row", std::nullopt, new QLabel("a value"));
  column->addWidget(rows);
  column->addWidget(new MSection("An empty section"));
  return page;
}

}  // namespace

// Every entry here has a null plain render and takes its options through renderWith, with the
// value options listed before the flags.
std::vector<Shot> settingsShots() {
  std::vector<Shot> shots{
      {"help",
       "the help page",
       nullptr,
       {"--key"},
       {},
       [](double scale, const ShotOptions& o) {
         // The help page reads the hotkey from the store, so the code is set before the page is
         // built.
         ShotPrefs prefs;
         prefs.prefs().setHotkeyCode(shotKeyCode(o, prefs.prefs().hotkeyCode()));
         return render(new HelpPage(prefs.prefs(), {}), 760, scale);
       }},
      {"cheatsheet",
       "the voice-command cheat sheet",
       nullptr,
       {"--key"},
       {"--compact"},
       [](double scale, const ShotOptions& o) {
         // Without --key the right Shift code is used; the code is turned into the key's display
         // name for the sheet.
         const auto key = CheatSheet::keyName(shotKeyCode(o, platform::kRightShift));
         return render(new CheatSheetView(QString::fromStdString(key), o.flag("--compact")), 620, scale);
       }},
      {"settings",
       "a settings page in its frame",
       nullptr,
       {"--page", "--highlight", "--listen", "--key", "--appearance", "--never-read", "--ax", "--mic"},
       {"--not-installed"},
       settingsShot},
      {"app-chooser",
       "\"Add an App…\": the installed applications to choose from, one already never read",
       nullptr,
       {"--search"},
       {},
       [](double scale, const ShotOptions& o) {
         const std::vector<platform::InstalledApplication> apps = {
             {"org.gnome.Calculator", "Calculator", "", ""},     {"chromium", "Chromium", "Web Browser", ""},
             {"org.gnome.Evince", "Document Viewer", "", ""},    {"firefox-esr", "Firefox ESR", "Web Browser", ""},
             {"org.keepassxc.KeePassXC", "KeePassXC", "Password Manager", ""},
             {"org.kde.okular", "Okular", "Document Viewer", ""}, {"org.gnome.TextEditor", "Text Editor", "", ""},
             {"org.mozilla.Thunderbird", "Thunderbird", "Mail Client", ""},
         };
         // The chooser gets the eight applications, with one id passed as already never read.
         AppChooser chooser(apps, {"org.keepassxc.KeePassXC"});
         // The search text is set before the row is selected, so the selection is made in the list
         // as filtered.
         if (const auto q = o.value("--search")) chooser.search()->setText(QString::fromStdString(*q));
         chooser.list()->item(1)->setSelected(true);
         return renderWidget(chooser, scale);
       }},
      {"settings-rows",
       "settings sections and rows: every kind of row, an empty section",
       nullptr,
       {"--key"},
       {},
       [](double scale, const ShotOptions&) { return render(rowsSample(), 620, scale); }},
  };
  // The voice and section shots follow the local ones in this order, which is their order in the
  // table.
  for (auto& shot : voiceShots()) shots.push_back(std::move(shot));
  for (auto& shot : sectionShots()) shots.push_back(std::move(shot));
  return shots;
}

}  // namespace orvak::views::settings
