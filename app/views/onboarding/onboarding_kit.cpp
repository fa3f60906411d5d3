/*
 * Builds the pieces shared by the onboarding pages, each handed back as a new widget under the
 * given parent. Every label goes through text(), which fixes plain text, wrapping, top-left
 * alignment and the colour; the other helpers add fonts, layouts, cards and accessibility on top
 * of it. title() also marks its box with kStepFocus, the property the window searches for to focus
 * a newly shown step.
 */
#include "app/views/onboarding/onboarding_kit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/views/look/ax_role.h"
#include "app/views/look/painting.h"
#include "app/views/look/pieces.h"
#include "app/views/look/symbols.h"
#include "app/views/look/text_styles.h"

namespace orvak::views::onboarding {

namespace {

// A symbol from our set, tinted.
class Symbol : public QWidget {
 public:
  // With size 13 the widget is 18 by 19 and the symbol spans y 4 to 17.
  Symbol(QString name, double size, look::DynColor color, QWidget* parent)
      : QWidget(parent), name_(std::move(name)), size_(size), color_(color) {
    // The symbol's middle on the middle of the first line of 14 px text beside it.
    setFixedSize(18, int(size_) + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the slot: an 18-wide slot and a 13 px symbol leave 2.5 on the left.
    look::paintSymbol(p, name_, QRectF((width() - size_) / 2, 4, size_, size_), color_.color());
  }

 private:
  QString name_;
  double size_;
  look::DynColor color_;
};

}  // namespace

QLabel* text(const QString& t, const QFont& font, const look::DynColor& color, QWidget* parent) {
  auto* label = new QLabel(t, parent);
  label->setFont(font);
  label->setWordWrap(true);
  // Plain text, so a string holding markup shows as written.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = label->palette();
  // The colour is read once here and stored in the palette as a fixed QColor.
  pal.setColor(QPalette::WindowText, color.color());
  pal.setColor(QPalette::ButtonText, color.color());
  label->setPalette(pal);
  // Minimum vertically: the label never gets less height than its hint, so wrapped lines are not
  // cut.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

QVBoxLayout* pageColumn(QWidget* page, int spacing) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QWidget* title(const OnboardingFlow& flow, const QString& t, const QString& glow, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const auto accent = flow.eyebrowAccent();
  column->addWidget(
      new look::Eyebrow(qs(flow.eyebrow()), accent ? std::optional<QString>(qs(*accent)) : std::nullopt, true, box));
  column->addWidget(new look::Headline(t, glow, 30, box));
  // One heading element, named as it reads, the step it belongs to as its description; it takes
  // the focus when its step comes up (not a Tab stop), which is how a screen reader hears the new
  // step's title.
  look::setAccessibleRole(*box, QAccessible::Heading, true);
  box->setAccessibleName(t + " " + glow);
  // The step is clamped into the name table: -1 gives the first name, a step past the end the
  // last.
  QString where = qs(flow.eyebrow()) + ", " + qs(OnboardingFlow::kSteps[std::min(std::size_t(std::max(flow.step(), 0)), OnboardingFlow::kSteps.size() - 1)]);
  if (accent) where += ", " + qs(*accent);
  box->setAccessibleDescription(where);
  // Click focus only, so Tab skips it; it is focused through the kStepFocus property instead.
  box->setFocusPolicy(Qt::ClickFocus);
  box->setProperty(kStepFocus, true);
  return box;
}

QWidget* line(const QString& symbol, const QString& t, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Held at the top so it stays beside the first line when the text wraps; the text takes the rest
  // of the width.
  layout->addWidget(new Symbol(symbol, 13, look::Margin::accent, row), 0, Qt::AlignTop);
  layout->addWidget(text(t, look::systemFont(14), look::Margin::ink, row), 1);
  return row;
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  look::paintCard(p, QRectF(rect()), radius_);
}

QWidget* status(bool ok, const QString& t, QWidget* parent) {
  auto* card = new Card(12, parent);
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(10);
  layout->addWidget(new look::StatusDot(ok, card), 0, Qt::AlignVCenter);
  auto* label = text(t, look::systemFont(13, QFont::Medium), look::Margin::ink, card);
  // Centred vertically, replacing text()'s top alignment, so a one-line status sits level with the
  // dot.
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(label, 1);
  return card;
}

QLabel* smallprint(const QString& t, QWidget* parent) {
  return text(t, look::systemFont(12.5), look::Margin::ink3, parent);
}

QLabel* prose(const QString& t, QWidget* parent) {
  // Line spacing through rich text's line height; the text itself is escaped.
  auto* label = text(QString(), look::systemFont(14), look::Margin::ink2, parent);
  label->setTextFormat(Qt::RichText);
  // Escaping keeps characters such as "<" and "&" in the text shown as themselves.
  label->setText("<div style=\"line-height: 118%\">" + t.toHtmlEscaped() + "</div>");
  // The accessible name is the raw text, not the HTML the label now holds.
  label->setAccessibleName(t);
  return label;
}

}  // namespace orvak::views::onboarding
