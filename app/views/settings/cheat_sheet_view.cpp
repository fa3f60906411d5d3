/*
 * Builds the cheat sheet for a hotkey name into one body widget: per group, an upper-cased title
 * over a two-column grid of phrase and meaning cells, each cell allowed two lines. The compact
 * form adds a closing line. setKey throws the whole body away and builds it again, and shown_ and
 * closing_ point into that body, so they are reset with it.
 */
#include "app/views/settings/cheat_sheet_view.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/settings_pages/cheat_sheet.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/fitted_text.h"

namespace orvak::views::settings {
namespace {

QFont titleFont() {
  QFont f = look::systemFont(10.5, QFont::Medium);
  // One pixel of extra spacing between the capitals of the group titles.
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  return f;
}

}  // namespace

CheatSheetView::CheatSheetView(const QString& key, bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), outer_(new QVBoxLayout(this)) {
  outer_->setContentsMargins(0, 0, 0, 0);
  build(key);
}

void CheatSheetView::setKey(const QString& key) {
  shown_.clear();
  // Both point at children of body_, which is deleted next.
  closing_ = nullptr;
  outer_->removeWidget(body_);
  delete body_;
  build(key);
}

void CheatSheetView::build(const QString& key) {
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(compact_ ? 12 : 18);
  outer_->addWidget(body_);
  for (const auto& group : CheatSheet::shown(key.toStdString(), compact_)) {
    Shown s{QString::fromStdString(group.title).toUpper(), {}};
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(new look::InkLabel(s.title, titleFont(), look::Margin::ink3, body_));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(9);
    // Equal stretch and a small minimum keep both columns the same width however long a phrase
    // runs.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 10);
    grid->setColumnMinimumWidth(1, 10);
    int i = 0;
    for (const auto& row : group.rows) {
      auto* cell = new QVBoxLayout;
      cell->setSpacing(1);
      // Whole on a second line rather than cut where the column is narrow (the first-run
      // window's last step).
      auto* phrase = new ClampedText(QString::fromStdString(row.phrase), look::serifFont(14.5, QFont::Normal, true),
                                     look::Margin::ink, 2, body_);
      auto* meaning =
          new ClampedText(QString::fromStdString(row.meaning), look::systemFont(11.5), look::Margin::ink3, 2, body_);
      cell->addWidget(phrase);
      cell->addWidget(meaning);
      cell->addStretch(1);
      // Rows fill left then right, then down: the third row sits at row 1, column 0.
      grid->addLayout(cell, i / 2, i % 2, Qt::AlignTop);
      s.rows.emplace_back(phrase, meaning);
      ++i;
    }
    block->addLayout(grid);
    column->addLayout(block);
    shown_.push_back(std::move(s));
  }
  if (compact_) {
    auto* closing = new look::InkLabel(CheatSheet::kCompactClosing, look::systemFont(11.5), look::Margin::ink3, body_);
    column->addWidget(closing);
    closing_ = closing;
  }
}

}  // namespace orvak::views::settings
