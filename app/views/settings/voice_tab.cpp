/*
 * Builds the voice settings page: a Voice section listing the reading vendors above a voice
 * chooser that depends on them, and a Speed section with a strip of speed buttons and a sample
 * play/stop button. Controls write to Prefs, and the Prefs observer then rebuilds the Voice
 * section on a vendor change (or on a natural-voice change while the natural menu is shown) and
 * rechecks the speed buttons on a speed change. The sample button starts a test read through the
 * host and follows the host's reading state to switch its label. buildVoice discards and recreates
 * the Voice section each time, handing keyboard focus back to the matching control.
 */
#include "app/views/settings/voice_tab.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app/audio/earcon.h"
#include "app/prefs.h"
#include "app/settings_pages/voice_page_host.h"
#include "app/views/look/controls.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/kept_focus.h"
#include "app/views/settings/rows.h"
#include "app/views/settings/voice_picker.h"
#include "app/voice_catalog/voice_catalog.h"

namespace orvak::views::settings {
namespace {

using look::qs;

// The strip behind the speed buttons.
class Strip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look::Margin::margin.color());
    // A 7 radius rounds the strip, which pads the speed buttons by 2 on each side.
    p.drawRoundedRect(QRectF(rect()), 7, 7);
  }
};

}  // namespace

// ---- VendorRowButton ----

VendorRowButton::VendorRowButton(const VoicePageModel::VendorRow& row, QWidget* parent)
    : QAbstractButton(parent), row_(row) {
  setCheckable(true);
  // The paint reads row.selected rather than the checked state; a vendor change rebuilds the
  // section, so new rows carry the new choice.
  setChecked(row.selected);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qs(row.title));
  setAccessibleDescription(qs(row.subtitle));
  look::setChoiceRole(*this, QAccessible::RadioButton);
  setCursor(Qt::PointingHandCursor);
}

QSize VendorRowButton::sizeHint() const {
  const QFontMetricsF t(look::systemFont(13)), s(look::systemFont(11.5));
  // Title line, subtitle line, their 2-pixel gap and 20 pixels of padding, rounded up.
  return {320, int(std::ceil(t.height() + s.height() + 2 + 20))};
}

void VendorRowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double mid = height() / 2.0;
  // The radio mark: a 15 circle, stroked inside its edge.
  const double stroke = row_.selected ? 4.5 : 1.0;
  p.setPen(QPen(row_.selected ? look::Margin::ink.color() : look::Margin::ink3.color(), stroke));
  p.setBrush(Qt::NoBrush);
  // The pen straddles the path, so shrinking the circle by the stroke keeps its outer diameter at
  // 15: a 4.5 stroke gives a 10.5 circle inset by 2.25.
  p.drawEllipse(QRectF(stroke / 2, mid - 7.5 + stroke / 2, 15 - stroke, 15 - stroke));
  const QFont title = look::systemFont(13), sub = look::systemFont(11.5);
  const QFontMetricsF tm(title), sm(sub);
  // Centres the title, the 2-pixel gap and the subtitle on the row's middle.
  const double top = mid - (tm.height() + 2 + sm.height()) / 2;
  p.setFont(title);
  p.setPen(look::Margin::ink.color());
  // Text starts at 27, after the 15-wide mark and a 12-pixel gap.
  p.drawText(QPointF(27, top + tm.ascent()), qs(row_.title));
  p.setFont(sub);
  p.setPen(look::Margin::ink3.color());
  p.drawText(QPointF(27, top + tm.height() + 2 + sm.ascent()),
             sm.elidedText(qs(row_.subtitle), Qt::ElideRight, width() - 27));
  p.fillRect(QRect(0, height() - 1, width(), 1), look::Margin::line2.color());
}

// ---- SpeedButton ----

SpeedButton::SpeedButton(const VoicePageModel::SpeedButton& speed, QWidget* parent)
    : QAbstractButton(parent), value_(speed.value) {
  setText(qs(speed.label));
  setAccessibleName(qs(speed.label) + " speed");
  setCheckable(true);
  look::setChoiceRole(*this, QAccessible::RadioButton);
  setChecked(speed.selected);
  setCursor(Qt::PointingHandCursor);
}

QSize SpeedButton::sizeHint() const {
  const QFontMetricsF m(look::digitsFont(12, QFont::DemiBold));
  // Measured in the heavier weight, so the button keeps its width when checking switches the font
  // from Normal to DemiBold.
  return {int(std::ceil(m.horizontalAdvance(text()) + 16)), 22};
}

void SpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isChecked()) {
    const QRectF r = QRectF(rect()).adjusted(0, 0, 0, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.12 * 255)));
    // A 12% black copy, half a pixel lower and larger, shows as a shadow under the paper-coloured
    // pill.
    p.drawRoundedRect(r.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
    p.setBrush(look::Margin::paper.color());
    p.drawRoundedRect(r, 5, 5);
  }
  p.setFont(look::digitsFont(12, isChecked() ? QFont::DemiBold : QFont::Normal));
  p.setPen(isChecked() ? look::Margin::ink.color() : look::Margin::ink2.color());
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- VoiceTab ----

VoiceTab::VoiceTab(VoicePageHost& host, Prefs& prefs, QWidget* parent)
    : QWidget(parent), host_(host), prefs_(prefs), onDevice_(host.onDeviceVoices()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  voice_ = new MSection("Voice", this);
  column->addWidget(voice_);

  auto* speed = new MSection("Speed", this);
  auto* strip = new Strip;
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(2, 2, 2, 2);
  stripRow->setSpacing(0);
  // speedStrip supplies labels, values and the selected one at build time; later speed changes
  // reach the buttons through showSpeed.
  for (const auto& s : VoicePageModel::speedStrip(prefs_.speed())) {
    auto* b = new SpeedButton(s, strip);
    connect(b, &QAbstractButton::clicked, this, [this, v = s.value] { prefs_.setSpeed(v); });
    stripRow->addWidget(b);
    speeds_.push_back(b);
  }
  speed->addRow("Reading speed", std::nullopt, strip);
  sample_ = new look::MarginButton(VoicePageModel::kPlaySample, false);
  // A second press stops the sample it started, as a play button does.
  connect(sample_, &QAbstractButton::clicked, this, [this] {
    // A press while our sample still reads stops it rather than starting another.
    if (sampling()) {
      host_.stopReading();
      return;
    }
    ReadOptions opts;
    opts.earcon = Earcon::enabled.load();
    host_.trigger("test", -1, opts, std::string(VoicePageModel::kSampleText));
    // Records only whether the host is reading right after the trigger, so a read that doesn't
    // start leaves the label at play.
    sampling_ = host_.reading();
    showSample();
  });
  // Any change of reading state clears sampling_ once the host stops, then refreshes the label.
  readWatch_ = host_.observeReading([this] {
    if (!host_.reading()) sampling_ = false;
    showSample();
  });
  speed->addRow("Hear it",
                QString("If the natural voice can't be reached (offline or an outage), Orvak switches to the on-device "
                        "voice."),
                sample_);
  column->addWidget(speed);

  buildVoice();
  prefsObserver_ = prefs_.addObserver([this](Prefs::Setting s) {
    if (s == Prefs::Setting::vendor) buildVoice();
    if (s == Prefs::Setting::speed) showSpeed();
    // The natural menu's caption shows the chosen voice's description, so a new choice needs the
    // section rebuilt; the other choosers show the value in their own control.
    if (s == Prefs::Setting::inworldVoice && chooser_ == VoicePageModel::Chooser::naturalMenu) buildVoice();
  });
}

// Removing the observer stops Prefs from calling into this tab after it is gone.
VoiceTab::~VoiceTab() { prefs_.removeObserver(prefsObserver_); }

// Also requires the host to be reading, so a sampling_ the observer hasn't cleared yet still reads
// as false.
bool VoiceTab::sampling() const { return sampling_ && host_.reading(); }

void VoiceTab::showSample() {
  const QString label = sampling() ? VoicePageModel::kStopSample : VoicePageModel::kPlaySample;
  // Skipping an unchanged label avoids a relayout on each reading notification; updateGeometry
  // lets the layout resize for the other label's width.
  if (sample_->text() == label) return;
  sample_->setText(label);
  sample_->updateGeometry();
}

void VoiceTab::showSpeed() {
  for (auto* b : speeds_) b->setChecked(b->value() == prefs_.speed());
}

void VoiceTab::buildVoice() {
  using VoicePageModel::Chooser;
  // A source chosen with Space rebuilds the section; the focus stays on the chosen row.
  KeptFocus focus;
  for (const VendorRowButton* b : vendorRows_) focus.note(b, std::string(rawValue(b->row().vendor)));
  focus.note(voiceMenu_, "menu");
  focus.note(voiceField_, "field");
  // Each chooser pointer is reset, so afterwards only the control built by the case below is
  // non-null.
  voice_->clear();
  vendorRows_.clear();
  picker_ = nullptr;
  voiceMenu_ = nullptr;
  voiceField_ = nullptr;
  voiceRow_ = nullptr;
  const bool developer = prefs_.d->flag(Prefs::kDeveloperFlag);
  const bool debugControl = prefs_.d->flag(Prefs::kDebugControlFlag);
  // The page shows the voice reads will use: a natural voice not set up here reads on-device.
  const Vendor reading = VoicePageModel::readingVendor(prefs_.vendor(), [this](Vendor v) { return host_.canRead(v); });
  // True when the vendor in use differs from the chosen one; the on-device caption then comes from
  // standInCaption.
  const bool standIn = reading != prefs_.vendor();
  for (const auto& row :
       VoicePageModel::vendorRows(developer, reading, [this](std::string_view k) { return host_.hasKey(k); })) {
    auto* b = new VendorRowButton(row);
    connect(b, &QAbstractButton::clicked, this, [this, v = row.vendor] { prefs_.setVendor(v); });
    voice_->add(b);
    vendorRows_.push_back(b);
    focus.giveBack(b, std::string(rawValue(row.vendor)));
  }
  const auto natural = host_.naturalVoices();
  // The chooser depends on the vendor in use, both flags, whether the account key exists, whether
  // the catalogue has a list and whether the natural list is empty.
  chooser_ = VoicePageModel::chooser({reading, developer, debugControl, host_.hasKey("account"),
                                      host_.catalog().list().has_value(), natural.empty()});
  switch (chooser_) {
    case Chooser::onDeviceMenu: {
      voiceMenu_ = new QComboBox;
      look::nameComboBox(*voiceMenu_, "Voice");
      // This item's empty id is stored on choosing it, and a stored id not in the menu gives
      // findData -1, which falls back here.
      voiceMenu_->addItem("Best installed", QString());
      for (const auto& v : onDevice_) voiceMenu_->addItem(qs(v.name), qs(v.id));
      const int at = voiceMenu_->findData(qs(prefs_.onDeviceVoice()));
      voiceMenu_->setCurrentIndex(at < 0 ? 0 : at);
      // activated fires only on a user's choice, not on setCurrentIndex, so filling the menu
      // writes nothing back to Prefs.
      connect(voiceMenu_, &QComboBox::activated, this,
              [this](int i) { prefs_.setOnDeviceVoice(voiceMenu_->itemData(i).toString().toStdString()); });
      voiceRow_ = voice_->addRow(
          "Voice", standIn ? qs(VoicePageModel::standInCaption(prefs_.vendor())) : QString(VoicePageModel::kOnDeviceCaption),
          voiceMenu_);
      break;
    }
    case Chooser::voiceIdField:
      voiceField_ = new QLineEdit(qs(prefs_.cartesiaVoice()));
      voiceField_->setPlaceholderText("Voice ID");
      voiceField_->setAccessibleName("Voice ID");
      voiceField_->setFixedWidth(220);
      // textEdited fires only on user edits, so filling the field from Prefs writes nothing back.
      connect(voiceField_, &QLineEdit::textEdited, this,
              [this](const QString& t) { prefs_.setCartesiaVoice(t.toStdString()); });
      voiceRow_ = voice_->addRow("Voice ID", std::nullopt, voiceField_);
      break;
    case Chooser::picker: {
      picker_ = new VoicePicker(host_.catalog(), host_.voiceSource(), prefs_);
      auto* box = new QWidget;
      auto* pad = new QVBoxLayout(box);
      pad->setContentsMargins(0, 12, 0, 12);
      pad->addWidget(picker_);
      voice_->add(box);
      // Each showing of the picker asks for the list anew.
      host_.catalog().load(host_.voiceSource());
      break;
    }
    case Chooser::naturalMenu: {
      voiceMenu_ = new QComboBox;
      look::nameComboBox(*voiceMenu_, "Voice");
      std::optional<QString> caption;
      for (const auto& v : natural) {
        voiceMenu_->addItem(qs(v.name), qs(v.id));
        // A caption appears only when the stored voice is among the natural voices.
        if (v.id == prefs_.inworldVoice()) caption = qs(v.description);
      }
      const int at = voiceMenu_->findData(qs(prefs_.inworldVoice()));
      // Unlike the on-device menu there is no fallback; an unlisted stored voice gives -1 and no
      // current item.
      voiceMenu_->setCurrentIndex(at);
      connect(voiceMenu_, &QComboBox::activated, this,
              [this](int i) { prefs_.setInworldVoice(voiceMenu_->itemData(i).toString().toStdString()); });
      voiceRow_ = voice_->addRow("Voice", caption, voiceMenu_);
      break;
    }
    case Chooser::naturalField:
      voiceField_ = new QLineEdit(qs(prefs_.inworldVoice()));
      voiceField_->setPlaceholderText("Voice");
      voiceField_->setAccessibleName("Voice");
      voiceField_->setFixedWidth(160);
      connect(voiceField_, &QLineEdit::textEdited, this,
              [this](const QString& t) { prefs_.setInworldVoice(t.toStdString()); });
      voiceRow_ = voice_->addRow("Voice", std::nullopt, voiceField_);
      break;
  }
  // The menu and field keys are given back after the switch, whichever case created them.
  focus.giveBack(voiceMenu_, "menu");
  focus.giveBack(voiceField_, "field");
}

}  // namespace orvak::views::settings
