/*
 * Pure geometry and text helpers for the pill: a shortened subtitle, the height of each animated
 * level bar, the glyph for each state kind, the spoken name, and layOut. layOut turns measured
 * text widths into rectangles for every part, in one of two shapes: a notice card, or the capsule,
 * whose offer and controls appear only when their flags allow. Both shapes place items left to
 * right with Row. The widths summed into `width` must equal the advances placed, or the body and
 * its items disagree.
 */
#include "app/views/pill/pill_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/text/text.h"

namespace orvak::views::pill {
namespace {

constexpr double kSpacing = 11;       // between the capsule's items
constexpr double kButton = 26;        // a control's square, the offer's height
constexpr double kDividerHeight = 18;

// Lays items out left to right along a row centred on `midY`.
struct Row {
  double x;
  double midY;
  QRectF place(double w, double h) {
    const QRectF r(x, midY - h / 2, w, h);
    x += w;
    return r;
  }
};

}  // namespace

// Counts graphemes, not bytes. With 44 or fewer the text is returned as is; with 50 it becomes the
// first 43, trimmed of whitespace, plus "…".
std::string shownSub(const std::string& sub) {
  if (text::graphemeCount(sub) < 45) {
    return sub;
  }
  return std::string(text::trim(text::graphemePrefix(sub, 43), text::TrimSet::whitespaces)) + "…";
}

double vuBarHeight(int bar, double t, std::optional<double> period, bool reduced) {
  // Bars stay flat at 4 when there is no period (paused and the orb states), reduced motion is
  // set, the period is not positive, or the bar index is outside 0..3.
  if (!period || reduced || *period <= 0 || bar < 0 || bar > 3) {
    return 4;
  }
  // fmod keeps the sign of t, so a negative phase is wrapped into 0..1.
  double x = std::fmod(t + kBarDelays[bar], *period) / *period;
  if (x < 0) {
    x += 1;
  }
  // Folds the phase into a triangle 0→1→0, then eases it with a cosine into heights from 4 to 15.
  // For example, x = 0.25 gives f = 0.5, cos = 0 and 9.5; x = 0.5 gives 15.
  const double f = x < 0.5 ? 2 * x : 2 - 2 * x;
  return (0.5 - std::cos(f * std::numbers::pi) * 0.5) * 11 + 4;
}

Glyph glyphFor(PillState::Kind kind) {
  using K = PillState::Kind;
  switch (kind) {
    case K::working:
      return {GlyphKind::bars, 0.3, false};
    case K::reading:
      return {GlyphKind::bars, 0.9, false};
    case K::paused:
      return {GlyphKind::bars, std::nullopt, false};
    case K::listening:
      return {GlyphKind::bars, 0.45, true};
    case K::saved:
      return {GlyphKind::pingOrb, std::nullopt, false};
    case K::warn:
      return {GlyphKind::warnOrb, std::nullopt, false};
    case K::info:
    case K::finished:
      return {GlyphKind::orb, std::nullopt, false};
  }
  // Reached only for a value outside the enumerators.
  return {GlyphKind::orb, std::nullopt, false};
}

// Joins the two as "state, sub", uses either alone when the other is empty, and gives an empty
// string when both are.
std::string accessibleName(const PillState& state) {
  if (state.state.empty()) {
    return state.sub;
  }
  return state.sub.empty() ? state.state : state.state + ", " + state.sub;
}

Layout layOut(const LayoutInput& in, const TextWidths& w) {
  Layout out;
  if (in.notice) {
    // The card: glyph, the text column, the button.
    const double column = std::max(w.noticeState, in.state.sub.empty() ? 0.0 : w.noticeSub);
    const double columnHeight = w.noticeStateHeight + (in.state.sub.empty() ? 0 : 2 + w.noticeSubHeight);
    const double button = 14 + 10.5 + 6 + w.noticeTitle + 14;
    // The notice button is 30 tall, so the row is never shorter than 30.
    const double rowHeight = std::max({26.0, columnHeight, 30.0});
    // Lead 14, glyph 26, gap 13, column, gap 13 + 6, button, trailing 10: the same advances the
    // Row makes below.
    const double width = 14 + 26 + 13 + column + 13 + 6 + button + 10;
    const double height = rowHeight + 2 * 11;
    out.body = QRectF(kMargin, kMargin, width, height);
    Row row{kMargin + 14, out.body.center().y()};
    out.glyph = row.place(26, 26);
    row.x += 13;
    out.text = row.place(column, columnHeight);
    row.x += 13 + 6;
    out.noticeButton = row.place(button, 30);
    out.trailingPadding = 10;
    out.size = QSizeF(width + 2 * kMargin, height + 2 * kMargin);
    return out;
  }

  // The offer needs controls enabled; the controls also need hover, and showing them shrinks the
  // trailing padding from 20 to 10.
  const bool showOffer = in.offer && in.controls;
  const bool showControls = in.controls && in.hover;
  out.trailingPadding = showControls ? 10 : 20;
  const double textWidth = w.state + (in.state.sub.empty() ? 0 : 6 + w.dot + 6 + w.sub);
  const double offerButton = 4 + 11 + 5 + w.offer + 4;
  const bool showProgress = !in.state.progress.empty();

  double rowHeight = std::max(16.0, w.lineHeight);
  double width = 22 + kSpacing + textWidth;
  if (showOffer) {
    width += kSpacing + 0.5 + kSpacing + offerButton;
    rowHeight = std::max(rowHeight, kButton);
  }
  if (showControls) {
    // Gap, divider, 8, optional progress + 6, three buttons, speed + 12, three buttons. With a
    // speed width of 30 and no progress: 11 + 0.5 + 8 + 78 + 42 + 78 = 217.5.
    width += kSpacing + 0.5 + 8 + (showProgress ? w.progress + 6 : 0) + 3 * kButton + (w.speed + 12) + 3 * kButton;
    rowHeight = std::max(rowHeight, kButton);
  }
  // Never below 46: a 16 line gives 36 and a 26 button gives 46, so both come out at 46.
  const double height = std::max(46.0, rowHeight + 2 * 10);
  width += 13 + out.trailingPadding;
  out.body = QRectF(kMargin, kMargin, width, height);

  Row row{kMargin + 13, out.body.center().y()};
  out.glyph = row.place(22, 16);
  row.x += kSpacing;
  out.text = row.place(textWidth, w.lineHeight);
  if (showOffer) {
    row.x += kSpacing;
    out.offerDivider = row.place(0.5, kDividerHeight);
    row.x += kSpacing;
    out.offerButton = row.place(offerButton, kButton);
  }
  if (showControls) {
    row.x += kSpacing;
    out.controlsDivider = row.place(0.5, kDividerHeight);
    row.x += 8;
    if (showProgress) {
      out.progress = row.place(w.progress, w.lineHeight);
      row.x += 6;
    }
    // Placed in this fixed order, which must match the sum added to width above.
    out.controls[int(Control::back)] = row.place(kButton, kButton);
    out.controls[int(Control::playPause)] = row.place(kButton, kButton);
    out.controls[int(Control::skip)] = row.place(kButton, kButton);
    out.controls[int(Control::speed)] = row.place(w.speed + 12, kButton);
    out.controls[int(Control::highlight)] = row.place(kButton, kButton);
    out.controls[int(Control::note)] = row.place(kButton, kButton);
    out.controls[int(Control::stop)] = row.place(kButton, kButton);
  }
  out.size = QSizeF(width + 2 * kMargin, height + 2 * kMargin);
  return out;
}

}  // namespace orvak::views::pill
