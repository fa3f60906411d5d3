/*
 * Builds one settings page inside a scroll area: a paper background, and on it a column at most
 * 760 wide holding the eyebrow and headline from the page's frame over the page's content. General
 * and Advanced are built here from sections and rows, Help is a HelpPage wired to the host, and
 * the remaining pages come from the factories in `Pages`, any of which may be empty. Each switch
 * writes to Prefs as soon as it is toggled and is recorded in `switches_`. A Prefs observer runs
 * `follow` on every change, bringing the switches, captions, capsules and never-read list back in
 * line with the stored values, and a host observer rebuilds the permissions section. The lookup
 * methods find sections and rows by the text they show.
 */
#include "app/views/settings/settings_pane.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/prefs.h"
#include "app/settings_pages/settings_host.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/pieces.h"
#include "app/views/look/qstring.h"
#include "app/views/look/scroll_bars.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/help_page.h"
#include "app/views/settings/rows.h"
#include "core/base/paths.h"

namespace orvak::views::settings {
namespace {

using look::qs;

// The gap between sections, used both by `column` and by the pane's own column.
constexpr int kColumnGap = 22;
// The column stops widening here; in the outer row, the stretch after it takes any width beyond
// this.
constexpr int kMaxColumnWidth = 760;

// The paper behind the pane's column.
class Paper : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), look::Margin::paper.color());
  }
};

// A widget with a vertical padding around one child, for pieces that sit below a row.
QWidget* padded(QWidget* child, int vertical) {
  // The box is returned without a parent, and the caller's `add` gives it one. The trailing
  // stretch keeps the child at its own width, pushed to the left.
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, vertical, 0, vertical);
  layout->addWidget(child);
  layout->addStretch(1);
  return box;
}

// A bare vertical container for a page's sections, with no margins of its own because the pane's
// column already supplies them.
QWidget* column(QWidget* parent = nullptr) {
  auto* w = new QWidget(parent);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kColumnGap);
  return w;
}

}  // namespace

// ---- AppearanceCapsule ----

AppearanceCapsule::AppearanceCapsule(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setAccessibleName(text);
  setCheckable(true);
  // One of three, the chosen one checked: radio buttons to a screen reader.
  look::setChoiceRole(*this, QAccessible::RadioButton);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppearanceCapsule::sizeHint() const {
  // The width is always measured with the DemiBold font that is used when selected, so a capsule
  // keeps its size when chosen. For example, text 40 wide gives a capsule of 60 by 24.
  const QFontMetricsF m(look::systemFont(12, QFont::DemiBold));
  return {int(std::ceil(m.horizontalAdvance(text()) + 20)), 24};
}

void AppearanceCapsule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset lets the 1-wide pen's stroke fall inside the widget, so it is not clipped
  // at the edges.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A radius of half the height gives the capsule fully round ends.
  const double radius = r.height() / 2;
  const bool selected = isChecked();
  if (selected) {
    p.setBrush(look::Margin::ink.color());
    p.setPen(QPen(look::Margin::ink.color(), 1));
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look::Margin::line.color(), 1));
  }
  p.drawRoundedRect(r, radius, radius);
  p.setFont(look::systemFont(12, selected ? QFont::DemiBold : QFont::Normal));
  p.setPen(selected ? look::Margin::onInk.color() : look::Margin::ink.color());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- SettingsPane ----

SettingsPane::SettingsPane(SettingsHost& host, Prefs& prefs, MainModel::Page page, Pages pages, QWidget* parent)
    : QScrollArea(parent), host_(host), prefs_(prefs), frame_(GeneralSettings::frame(page)), pages_(std::move(pages)) {
  // A resizable widget makes the paper follow the viewport's width, so captions wrap at the width
  // the user actually sees.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  look::useThinScrollBars(*this);
  // Not a Tab stop of its own: the page scrolls as the focus moves through its controls, and a
  // stop for the scroll area would reach a screen reader as an unnamed one.
  setFocusPolicy(Qt::NoFocus);

  auto* paper = new Paper;
  auto* outer = new QHBoxLayout(paper);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* col = new QWidget;
  col->setMaximumWidth(kMaxColumnWidth);
  auto* layout = new QVBoxLayout(col);
  layout->setContentsMargins(44, 52, 44, 40);
  layout->setSpacing(kColumnGap);
  outer->addWidget(col, 1);
  outer->addStretch(0);

  // The header: eyebrow over the headline, 2 of extra room below.
  auto* header = new QWidget;
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 2);
  headerLayout->setSpacing(6);
  eyebrow_ = new look::Eyebrow(qs(frame_.eyebrow), std::nullopt, true);
  headline_ = new look::Headline(qs(frame_.headline),
                                 frame_.glow ? std::optional<QString>(qs(*frame_.glow)) : std::nullopt, 34);
  headerLayout->addWidget(eyebrow_, 0, Qt::AlignLeft);
  headerLayout->addWidget(headline_);
  layout->addWidget(header);

  using C = GeneralSettings::Content;
  // An empty factory yields null, and the check below then adds no content, so the page shows only
  // its header.
  auto handed = [](const std::function<QWidget*()>& make) -> QWidget* { return make ? make() : nullptr; };
  switch (frame_.content) {
    case C::general:
      content_ = buildGeneral();
      break;
    case C::advanced:
      content_ = buildAdvanced();
      break;
    case C::help:
      // Help gets its actions as lambdas onto `host_`, so HelpPage itself never sees the host.
      content_ = new HelpPage(prefs_, {[this] { host_.showOnboarding(); },
                                       [this](std::optional<std::string> e) { host_.showFeedback(std::move(e)); },
                                       [this] { return host_.signedInEmail(); }});
      break;
    case C::account:
      content_ = handed(pages_.account);
      break;
    case C::voice:
      content_ = handed(pages_.voice);
      break;
    case C::pronunciation:
      content_ = handed(pages_.pronunciation);
      break;
    case C::keys:
      content_ = handed(pages_.keys);
      break;
  }
  if (content_) layout->addWidget(content_);
  layout->addStretch(1);
  setWidget(paper);

  // Any setting change runs `follow`. The two observer ids are kept so the destructor can remove
  // them.
  prefsObserver_ = prefs_.addObserver([this](Prefs::Setting) { follow(); });
  // This is harmless on pages other than General: `rebuildPermissions` returns at once while
  // `permissions_` is null.
  permissionsObserver_ = host_.observePermissions([this] { rebuildPermissions(); });
}

// Both observers capture `this`; removing them here stops calls into a destroyed pane.
SettingsPane::~SettingsPane() {
  prefs_.removeObserver(prefsObserver_);
  host_.unobservePermissions(permissionsObserver_);
}

look::OrbitSwitch* SettingsPane::bindSwitch(Prefs::Setting setting) {
  auto* control = new look::OrbitSwitch;
  control->setCheckable(true);
  // The initial state is set before `toggled` is connected, so showing the stored value does not
  // write it back.
  control->setChecked(prefs_.flag(setting));
  connect(control, &QAbstractButton::toggled, this, [this, setting](bool on) { prefs_.setFlag(setting, on); });
  // The getter lets `follow` compare the switch with Prefs when the setting is changed elsewhere.
  switches_.push_back({control, [this, setting] { return prefs_.flag(setting); }});
  return control;
}

QWidget* SettingsPane::buildGeneral() {
  using namespace GeneralSettings;
  auto* page = column();
  // `column` always gives its widget a QVBoxLayout, and this cast depends on that.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  Prefs& p = prefs_;

  auto* key = new MSection("Key");
  key->addRow("Read / stop", QString("Double-tap it. Hold the same key to talk."), nullptr);
  // The picker factory may be empty or may return null; in either case the key section keeps just
  // its row.
  if (pages_.hotkeyPicker) {
    if (auto* picker = pages_.hotkeyPicker()) key->add(padded(picker, 10));
  }
  layout->addWidget(key);

  auto* reading = new MSection("Reading");
  reading->addRow("Highlight as it reads",
                  QString("Marks the sentence being read on the page itself, and scrolls to keep it in view."),
                  bindSwitch(Prefs::Setting::highlightAsItReads));
  // `followWords_` and `focusMode_` are kept so that `follow` can hide both rows while sentence
  // highlighting is off.
  followWords_ =
      reading->addRow("Follow each word", QString("A stronger mark moves word by word with the voice."),
                      bindSwitch(Prefs::Setting::highlightWords));
  focusMode_ = reading->addRow("Focus mode", QString("Dims the page around the sentence being read."),
                               bindSwitch(Prefs::Setting::focusMode));
  layout->addWidget(reading);

  auto* voice = new MSection("Voice commands");
  // The caption depends on two settings, so `follow` rewrites it whenever any setting changes.
  listen_ =
      voice->addRow("Listen without holding the key", qs(listenCaption(p.alwaysOnListening(), p.hotkeyCode())),
                    bindSwitch(Prefs::Setting::alwaysOnListening));
  voice->addRow("Sounds", QString("Short cues when reading starts, when something is saved, and on errors"),
                bindSwitch(Prefs::Setting::sound));
  layout->addWidget(voice);

  auto* orvak = new MSection("Orvak");
  auto* capsules = new QWidget;
  capsules->setAccessibleName("Appearance");
  // Exclusive: clicking the chosen one keeps it chosen.
  auto* group = new QButtonGroup(capsules);
  auto* capsuleRow = new QHBoxLayout(capsules);
  capsuleRow->setContentsMargins(0, 0, 0, 0);
  capsuleRow->setSpacing(4);
  // `capsules_` is filled in the same order as `kAppearances`, and `follow` relies on that when it
  // matches them by index.
  for (const auto& choice : kAppearances) {
    auto* c = new AppearanceCapsule(choice.label);
    // A click only stores the value. The capsule's checked state comes from the group's
    // exclusivity and from `follow`.
    connect(c, &QAbstractButton::clicked, this, [&p, value = std::string(choice.value)] { p.setAppearance(value); });
    capsuleRow->addWidget(c);
    group->addButton(c);
    capsules_.push_back(c);
  }
  orvak->addRow("Appearance", QString("Windows and the reading pill. Light is the default."), capsules);
  orvak->addRow("Show Orvak in the task bar", QString("Click it to open this window. Off: tray icon only."),
                bindSwitch(Prefs::Setting::showInTaskbar));
  orvak->addRow("Open at login", qs(loginCaption(host_.loginItemCanRegister())),
                bindSwitch(Prefs::Setting::launchAtLogin));
  layout->addWidget(orvak);

  // Both sections start empty and are filled by the rebuild calls below. Once their pointers are
  // set, `follow` and `rebuildPermissions` act on them.
  neverRead_ = new MSection("Apps Orvak never reads");
  layout->addWidget(neverRead_);
  permissions_ = new MSection("Permissions");
  layout->addWidget(permissions_);

  rebuildNeverRead();
  rebuildPermissions();
  // Runs after the rebuilds: it hides the reading rows if needed, and its never-read comparison
  // then finds the fresh rows matching, so there is no second rebuild.
  follow();
  return page;
}

QWidget* SettingsPane::buildAdvanced() {
  auto* page = column();
  auto* debugging = new MSection("Debugging");
  // The caption is built once, when the page is built, and is not refreshed later.
  debugging->addRow("Save each capture to the logs folder",
                    qs(GeneralSettings::capturesCaption(OrvakPaths::captures(), OrvakPaths::home())),
                    bindSwitch(Prefs::Setting::saveCaptures));
  auto* open = new look::MarginButton("Open Logs Folder", false);
  connect(open, &QAbstractButton::clicked, this, [this] { host_.openLogsFolder(); });
  // The last-read caption is also fixed at build time; reopening the page shows a newer one.
  debugging->addRow("Last read", qs(GeneralSettings::lastReadCaption(host_.lastRead())), open);
  page->layout()->addWidget(debugging);
  return page;
}

void SettingsPane::follow() {
  for (auto& b : switches_) {
    // A switch is touched only when it differs from the stored value.
    const bool want = b.get();
    if (b.control->isChecked() != want) {
      // Blocking signals keeps `toggled` from writing the same value back into Prefs, which would
      // notify the observers again.
      const QSignalBlocker quiet(b.control);
      b.control->setChecked(want);
    }
  }
  // `followWords_` and `focusMode_` are always set together in `buildGeneral`, so checking one
  // covers both. With highlighting off, both rows are hidden and `rows` then leaves them out.
  if (followWords_) {
    const bool on = prefs_.highlightAsItReads();
    followWords_->setVisible(on);
    focusMode_->setVisible(on);
  }
  if (listen_) {
    listen_->caption()->setText(qs(GeneralSettings::listenCaption(prefs_.alwaysOnListening(), prefs_.hotkeyCode())));
  }
  for (std::size_t i = 0; i < capsules_.size(); ++i) {
    // When no value matches, no capsule is changed. When one does, the exclusive group unchecks
    // the one that was checked before.
    if (prefs_.appearance() == GeneralSettings::kAppearances[i].value) capsules_[i]->setChecked(true);
  }
  if (neverRead_) {
    // Rebuilt only when the list differs from the rows shown.
    std::vector<std::string> shown;
    // Rows without an `appId`, such as the fixed password-manager row, are skipped. The comparison
    // is order-sensitive, so the same apps in a new order also trigger a rebuild.
    for (auto* r : rows(neverRead_)) {
      const auto id = r->property("appId");
      if (id.isValid()) shown.push_back(id.toString().toStdString());
    }
    if (shown != prefs_.neverReadApps()) rebuildNeverRead();
  }
}

void SettingsPane::rebuildNeverRead() {
  // `clear` defers deleting the old widgets. `addApp_` is nulled so it never points at a discarded
  // button until the new one exists.
  neverRead_->clear();
  addApp_ = nullptr;
  neverRead_->addRow("Password managers and the keyring",
                     QString("Always. Orvak never reads password fields anywhere either."), nullptr);
  for (const auto& id : prefs_.neverReadApps()) {
    auto* remove = new look::MarginButton("Remove", false);
    auto* r = neverRead_->addRow(qs(GeneralSettings::displayName(id)), std::nullopt, remove);
    // `follow` reads this property back to tell which apps the shown rows stand for.
    r->setProperty("appId", qs(id));
    // Remove only changes Prefs. The notification that follows reaches `follow`, which sees that
    // the list differs and rebuilds, removing this row along with its button.
    connect(remove, &QAbstractButton::clicked, this, [this, id] { GeneralSettings::removeNeverRead(prefs_, id); });
  }
  addApp_ = new look::MarginButton("Add an App…", false);
  connect(addApp_, &QAbstractButton::clicked, this, [this] {
    // The settings outlive this page: a choice made after the page went is still stored.
    host_.chooseApplications(
        [&p = prefs_](const std::vector<std::string>& chosen) { GeneralSettings::addNeverRead(p, chosen); });
  });
  neverRead_->add(padded(addApp_, 10));
}

void SettingsPane::rebuildPermissions() {
  // Only the General page creates this section.
  if (!permissions_) return;
  permissions_->clear();
  openSetup_ = nullptr;
  const bool ax = host_.accessibility();
  const auto mic = host_.mic();
  auto* axText =
      new look::InkLabel(ax ? "On" : "Off", look::systemFont(12.5), ax ? look::Margin::ink2 : look::Margin::redPencil);
  permissions_->addRow("Accessibility", std::nullopt, axText);
  auto* micText = new look::InkLabel(qs(GeneralSettings::micText(mic)), look::systemFont(12.5), look::Margin::ink2);
  permissions_->addRow("Microphone", std::nullopt, micText);
  // When `showsOpenSetup` is false, `openSetup_` stays null, which is what `openSetupButton`
  // reports.
  if (GeneralSettings::showsOpenSetup(ax, mic)) {
    openSetup_ = new look::MarginButton("Open Setup…", false);
    connect(openSetup_, &QAbstractButton::clicked, this, [this] { host_.showOnboarding(); });
    permissions_->add(padded(openSetup_, 10));
  }
}

MSection* SettingsPane::section(const QString& title) const {
  // Searches every descendant of the paper, and the first match wins. The heading's run is
  // compared with the upper-cased title, so "Key" matches a run of "KEY".
  for (auto* w : widget()->findChildren<QWidget*>()) {
    auto* s = dynamic_cast<MSection*>(w);
    if (s && s->heading()->run() == title.toUpper()) return s;
  }
  return nullptr;
}

MRow* SettingsPane::row(const QString& label) const {
  // The label must match exactly, and hidden rows count too.
  for (auto* w : widget()->findChildren<QWidget*>()) {
    auto* r = dynamic_cast<MRow*>(w);
    if (r && r->label()->text() == label) return r;
  }
  return nullptr;
}

std::vector<MRow*> SettingsPane::rows(const MSection* section) const {
  // In the order of the card's layout.
  std::vector<MRow*> out;
  auto* layout = section->card()->layout();
  for (int i = 0; i < layout->count(); ++i) {
    // Only direct items of the card's layout are checked. Rows nested inside other widgets, and
    // non-widget items such as stretches, are left out, since their casts give null.
    if (auto* r = dynamic_cast<MRow*>(layout->itemAt(i)->widget()); r && !r->isHidden()) out.push_back(r);
  }
  return out;
}

}  // namespace orvak::views::settings
