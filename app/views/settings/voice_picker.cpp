/*
 * Builds the natural-voice picker: a loading line, a row of search and filter controls, and a
 * fixed-height rounded scroll list whose rows pair a round sample button with a checkable voice
 * button. A filter change or a change of the chosen natural voice calls rebuildRows, which
 * discards every row widget and makes them again from VoicePickerModel::items over the catalogue's
 * list. A catalogue change calls rebuild first, which swaps the loading line for the list and
 * refills the accent menu before rebuilding the rows. Clicks go out to the catalogue (sample) or
 * to the settings (choice), and the rows are redrawn when those report back.
 */
#include "app/views/settings/voice_picker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/prefs.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/scroll_bars.h"
#include "app/views/look/symbols.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/kept_focus.h"
#include "app/voice_catalog/voice_catalog.h"

namespace orvak::views::settings {
namespace {

using look::qs;

// The well behind small controls.
const look::DynColor& well() { return look::Margin::margin; }

// The frame's height is fixed, so a long catalogue scrolls inside it instead of stretching the
// page.
constexpr int kListHeight = 320;
constexpr double kListRadius = 10;

// The list's frame: the card colour clipped to a rounded rectangle, with its border inside.
class ListFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide pen, which is centred on the rectangle's edge, inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(look::Margin::card.color());
    p.setPen(QPen(look::Margin::line2.color(), 1));
    p.drawRoundedRect(r, kListRadius, kListRadius);
  }
};

// One row: the two buttons over a hairline.
class RowWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The hairline is the row's bottom pixel row; the row layout's vertical margins of 7 keep the
    // buttons clear of it.
    p.fillRect(QRect(0, height() - 1, width(), 1), look::Margin::line2.color());
  }
};

}  // namespace

// ---- PreviewButton ----

PreviewButton::PreviewButton(QString icon, QWidget* parent) : QAbstractButton(parent), icon_(std::move(icon)) {
  // Fixed both ways, so the layout gives the button exactly its 24 by 24 size hint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void PreviewButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(well().color());
  // The well fills the whole button; the symbol sits in the centred 10 by 10 square from 7 to 17.
  p.drawEllipse(QRectF(0, 0, 24, 24));
  look::paintSymbol(p, icon_, QRectF(7, 7, 10, 10), look::Margin::ink.color());
}

// ---- VoiceSelectButton ----

VoiceSelectButton::VoiceSelectButton(const VoiceCatalogItem& voice, bool selected, QWidget* parent)
    : QAbstractButton(parent), voice_(voice), tag_(VoicePickerModel::tag(voice)) {
  // Checkable so the chosen voice can show its check mark; the radio role presents each row as one
  // choice of a set.
  setCheckable(true);
  setChecked(selected);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qs(voice.name + ", " + voice.description));
  look::setChoiceRole(*this, QAccessible::RadioButton);
}

QSize VoiceSelectButton::sizeHint() const {
  const QFontMetricsF name(look::systemFont(13)), desc(look::systemFont(11));
  // The height is the name line, the description line and a 2-pixel gap, rounded up; the width of
  // 240 is only a preference because the policy expands horizontally.
  return {240, int(std::ceil(name.height() + desc.height() + 2))};
}

// The full height is kept while the width may shrink to 60; paintEvent elides the description to
// whatever width remains.
QSize VoiceSelectButton::minimumSizeHint() const { return {60, sizeHint().height()}; }

void VoiceSelectButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont nameFont = look::systemFont(13, isChecked() ? QFont::DemiBold : QFont::Normal);
  const QFont descFont = look::systemFont(11);
  const QFontMetricsF nm(nameFont), dm(descFont);
  // Room at the right for the 12-wide check mark drawn at width minus 16, reserved only when this
  // voice is chosen.
  const double checkRoom = isChecked() ? 22 : 0;
  // Centres the two lines and their gap: a 40-tall button with line heights 16 and 13 gives top =
  // (40 - 16 - 13 - 2) / 2 = 4.5.
  const double top = (height() - nm.height() - dm.height() - 2) / 2;

  p.setFont(nameFont);
  p.setPen(look::Margin::ink.color());
  const QString name = qs(voice_.name);
  p.drawText(QPointF(0, top + nm.ascent()), name);
  double x = nm.horizontalAdvance(name) + 6;
  if (tag_) {
    const QFont tagFont = look::systemFont(10, QFont::Medium);
    const QFontMetricsF tm(tagFont);
    const QString tag = qs(*tag_);
    // The capsule starts 6 pixels after the name, is 12 wider and 2 taller than the tag text, and
    // is centred on the name line; a radius of half its height rounds its ends.
    const QRectF capsule(x, top + (nm.height() - tm.height() - 2) / 2, tm.horizontalAdvance(tag) + 12, tm.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(well().color());
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setFont(tagFont);
    p.setPen(look::Margin::ink2.color());
    p.drawText(capsule, Qt::AlignCenter, tag);
  }
  p.setFont(descFont);
  p.setPen(look::Margin::ink3.color());
  // The description baseline sits below the name line and the 2-pixel gap, and the elision width
  // leaves 4 pixels plus the check room free.
  p.drawText(QPointF(0, top + nm.height() + 2 + dm.ascent()),
             dm.elidedText(qs(voice_.description), Qt::ElideRight, width() - checkRoom - 4));
  if (isChecked()) {
    look::paintSymbol(p, "checkmark", QRectF(width() - 16, (height() - 12) / 2.0, 12, 12), look::Margin::ink.color());
  }
}

// ---- VoicePicker ----

VoicePicker::VoicePicker(VoiceCatalog& catalog, VoiceSource& source, Prefs& prefs, QWidget* parent)
    : QWidget(parent), catalog_(catalog), source_(source), prefs_(prefs) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // Shown only until the catalogue has a list; rebuild then hides it and shows the filter row and
  // the list frame.
  loading_ = new look::InkLabel("Loading voices…", look::systemFont(12), look::Margin::ink3, this);
  column->addWidget(loading_);

  filterRow_ = new QWidget(this);
  auto* filters = new QHBoxLayout(filterRow_);
  filters->setContentsMargins(0, 0, 0, 0);
  filters->setSpacing(8);
  search_ = new QLineEdit(filterRow_);
  search_->setPlaceholderText("Search voices");
  search_->setAccessibleName("Search voices");
  search_->setMaximumWidth(200);
  who_ = new QComboBox(filterRow_);
  look::nameComboBox(*who_, "Who");
  // filters() passes the current text back, so the model compares against these same constants.
  who_->addItems({VoicePickerModel::kAnyone, VoicePickerModel::kWomen, VoicePickerModel::kMen});
  who_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  accent_ = new QComboBox(filterRow_);
  look::nameComboBox(*accent_, "Accent");
  // Left empty here; rebuild fills it once a list exists.
  accent_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  others_ = new QCheckBox("Other languages", filterRow_);
  others_->setFont(look::systemFont(12));
  filters->addWidget(search_, 1);
  filters->addWidget(who_);
  filters->addWidget(accent_);
  filters->addWidget(others_);
  filters->addStretch(0);
  column->addWidget(filterRow_);

  auto* frame = listFrame_ = new ListFrame(this);
  frame->setFixedHeight(kListHeight);
  auto* frameLayout = new QVBoxLayout(frame);
  // The 1-pixel margin keeps the scroll area inside the frame's border line.
  frameLayout->setContentsMargins(1, 1, 1, 1);
  list_ = new QScrollArea(frame);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setFocusPolicy(Qt::NoFocus);  // its rows are the stops
  // A resizable inner widget takes the viewport's width, so rows stretch and the horizontal bar
  // can stay off.
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  look::useThinScrollBars(*list_);
  list_->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  listColumn_ = new QVBoxLayout(inner);
  listColumn_->setContentsMargins(12, 0, 12, 0);
  listColumn_->setSpacing(0);
  list_->setWidget(inner);
  // The frame's card shows through (setWidget turns the fill on).
  inner->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  frameLayout->addWidget(list_);
  column->addWidget(frame);

  // Each filter change rebuilds only the rows; the accent menu keeps its items.
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
  connect(who_, &QComboBox::currentIndexChanged, this, [this] { rebuildRows(); });
  connect(accent_, &QComboBox::currentIndexChanged, this, [this] { rebuildRows(); });
  connect(others_, &QCheckBox::toggled, this, [this] { rebuildRows(); });

  // A catalogue change also refreshes the accent menu, so it goes through rebuild.
  catalogWatch_ = catalog_.subscribe([this] { rebuild(); });
  // Only a change of the chosen natural voice moves the check mark; other settings leave the rows
  // alone.
  prefsWatch_ = prefs_.subscribe([this](Prefs::Setting s) {
    if (s == Prefs::Setting::inworldVoice) rebuildRows();
  });
  // Sets visibility and rows for the catalogue's state now, which may be without a list.
  rebuild();
}

VoicePickerModel::Filters VoicePicker::filters() const {
  // Index 0 is the any-accent item and -1 means an empty menu; both give kAnyAccent rather than
  // the item's text.
  return {
      search_->text().toStdString(), who_->currentText().toStdString(),
      accent_->currentIndex() <= 0 ? std::string(VoicePickerModel::kAnyAccent) : accent_->currentText().toStdString(),
      others_->isChecked()};
}

void VoicePicker::rebuild() {
  const auto& list = catalog_.list();
  const bool has = list.has_value();
  loading_->setVisible(!has);
  filterRow_->setVisible(has);
  listFrame_->setVisible(has);
  if (has) {
    // The accent menu follows the list, keeping the chosen accent when it is still offered.
    const QString chosen = accent_->currentIndex() > 0 ? accent_->currentText() : QString();
    // Blocking signals stops clear and refill from each firing currentIndexChanged and rebuilding
    // the rows several times; rebuildRows runs once at the end instead.
    const QSignalBlocker quiet(accent_);
    accent_->clear();
    accent_->addItem(VoicePickerModel::kAnyAccent);
    for (const auto& a : VoicePickerModel::accents(*list)) accent_->addItem(qs(a));
    // An accent missing from the new list gives findText -1, which falls back to index 0, the
    // any-accent item.
    const int again = chosen.isEmpty() ? 0 : accent_->findText(chosen);
    accent_->setCurrentIndex(again < 0 ? 0 : again);
  }
  hadList_ = has;
  rebuildRows();
}

void VoicePicker::rebuildRows() {
  // A sample started with Space rebuilds the rows; the next Space must reach the same button.
  KeptFocus focus;
  // Buttons are keyed by kind and voice id, which survive the rebuild while the widgets do not.
  for (const Row& r : rows_) {
    focus.note(r.preview, "preview " + r.id);
    focus.note(r.select, "select " + r.id);
  }
  // Repeated takeAt(0) empties the column, including the stretch from the last rebuild, whose item
  // has no widget and is only deleted.
  while (auto* item = listColumn_->takeAt(0)) {
    if (auto* w = item->widget()) {
      // Later: the click that changed the choice may be running in one of these buttons.
      w->hide();
      // Hiding and unparenting takes the button off screen at once, while deleteLater defers the
      // deletion to the event loop.
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  rows_.clear();
  noMatch_ = nullptr;
  // Without a list rebuild has already hidden the frame, so the column stays empty.
  if (!catalog_.list()) return;
  const auto shown = VoicePickerModel::items(*catalog_.list(), filters());
  if (shown.empty()) {
    noMatch_ = new look::InkLabel("No voices match.", look::systemFont(12), look::Margin::ink3);
    noMatch_->setContentsMargins(0, 12, 0, 0);
    listColumn_->addWidget(noMatch_);
  }
  for (const auto& voice : shown) {
    auto* row = new RowWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(10);
    const bool playing = catalog_.playing() == voice.id;
    // previewIcon compares this voice's id with the catalogue's playing and loading-sample ids, so
    // the row being sounded or fetched shows its own symbol.
    auto* preview = new PreviewButton(
        qs(VoicePickerModel::previewIcon(voice.id, catalog_.playing(), catalog_.loadingPreview())), row);
    preview->setToolTip(qs("Hear " + voice.name));
    // The accessible name says Stop for the voice now playing, while the tooltip always says Hear.
    preview->setAccessibleName(qs((playing ? "Stop " : "Hear ") + voice.name));
    auto* select = new VoiceSelectButton(voice, prefs_.inworldVoice() == voice.id, row);
    layout->addWidget(preview, 0, Qt::AlignVCenter);
    layout->addWidget(select, 1);
    connect(preview, &QAbstractButton::clicked, this, [this, id = voice.id] { catalog_.preview(id, source_); });
    // The settings' observer redraws the rows with the new choice.
    connect(select, &QAbstractButton::clicked, this, [this, id = voice.id] { prefs_.setInworldVoice(id); });
    listColumn_->addWidget(row);
    rows_.push_back({voice.id, preview, select});
    // Focus returns to the new button whose key matches the one that held it, so keyboard users
    // stay on the same voice.
    focus.giveBack(preview, "preview " + voice.id);
    focus.giveBack(select, "select " + voice.id);
  }
  // The stretch holds the rows at the top when they don't fill the fixed-height frame.
  listColumn_->addStretch(1);
}

}  // namespace orvak::views::settings
