/*
 * Builds the note dialog: an optional quoted sentence cut to kQuoteShown graphemes, a line edit,
 * and Cancel and Save buttons, with Save enabled only while the trimmed text is non-empty. Every
 * way out ends in done(int) or in the destructor. Each takes the callback with std::exchange, so
 * it runs at most once: with the trimmed text on an accepted close that has text, and with nullopt
 * otherwise. askNote makes a window that deletes itself on close, and brings it forward with focus
 * in the field.
 */
#include "app/views/windows/note_window.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/text_styles.h"
#include "app/views/look/window_activation.h"
#include "core/text/text.h"

namespace orvak::views::windows {

namespace {
// A sentence longer than this is shown cut: the window says which sentence, it does not reread it.
constexpr int kQuoteShown = 240;
}  // namespace

NoteWindow::NoteWindow(const std::string& quote, std::function<void(std::optional<std::string>)> done)
    : done_(std::move(done)) {
  setWindowTitle(QStringLiteral("Save a Note"));
  setAutoFillBackground(true);
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);
  if (!quote.empty()) {
    std::string shown(text::graphemePrefix(quote, kQuoteShown));
    // A prefix shorter in bytes than the quote means text was dropped, which the ellipsis shows; a
    // quote within the limit is shown whole.
    if (shown.size() < quote.size()) shown += "…";
    auto* said = new look::InkLabel(look::qs("“" + shown + "”"), look::serifFont(15, QFont::Normal, true),
                                    look::Margin::ink2, this);
    said->setWordWrap(true);
    layout->addWidget(said);
  }
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(QStringLiteral("Your note"));
  field_->setAccessibleName(QStringLiteral("Note"));
  layout->addWidget(field_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new look::MarginButton(QStringLiteral("Cancel"), false, this);
  save_ = new look::MarginButton(QStringLiteral("Save Note"), true, this);
  // Starts disabled, since the field starts empty.
  save_->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(save_);
  layout->addLayout(buttons);

  connect(field_, &QLineEdit::textChanged, this,
          [this](const QString& t) { save_->setEnabled(!t.trimmed().isEmpty()); });
  // Return in the field is the window's default: it saves what was typed.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    // Return does nothing while Save is disabled, so an empty note is never accepted this way.
    if (save_->isEnabled()) accept();
  });
  connect(save_, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  field_->setFocus(Qt::OtherFocusReason);
}

NoteWindow::~NoteWindow() {
  // A window destroyed without being closed through done still answers, with nullopt; the callback
  // is cleared before it runs.
  if (done_) std::exchange(done_, nullptr)(std::nullopt);
}

void NoteWindow::done(int result) {
  QDialog::done(result);
  // The callback is taken out before it runs, so a second done or the destructor finds nothing to
  // call.
  if (!done_) return;
  auto call = std::exchange(done_, nullptr);
  const QString text = field_->text().trimmed();
  // An accepted close with only whitespace still gives nullopt.
  if (result == QDialog::Accepted && !text.isEmpty()) {
    call(text.toStdString());
  } else {
    call(std::nullopt);
  }
}

NoteWindow* askNote(const std::string& quote, std::function<void(std::optional<std::string>)> done) {
  auto* window = new NoteWindow(quote, std::move(done));
  // Deleted on close, so the destructor runs and the callback has its answer either way.
  window->setAttribute(Qt::WA_DeleteOnClose);
  look::bringForward(*window);
  // Focus is set again once the window is in front; the constructor's call ran before it was
  // shown.
  window->field()->setFocus(Qt::OtherFocusReason);
  return window;
}

}  // namespace orvak::views::windows
