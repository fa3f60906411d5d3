// "Save a Note…" without a microphone: a small window with the sentence the note goes with and a
// field for the note. It comes in front with the keyboard in the field, whatever program the user
// reads in; Return or "Save Note" keeps the text, Escape, "Cancel" or closing the window drops it.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace orvak::look {
class MarginButton;
}

namespace orvak::views::windows {

class NoteWindow final : public QDialog {
 public:
  // `done` is called once, with the text or none.
  NoteWindow(const std::string& quote, std::function<void(std::optional<std::string>)> done);
  ~NoteWindow() override;

  QLineEdit* field() const { return field_; }
  look::MarginButton* save() const { return save_; }

 protected:
  void done(int result) override;

 private:
  QLineEdit* field_;
  look::MarginButton* save_;
  std::function<void(std::optional<std::string>)> done_;
};

// Shows a NoteWindow, deleted once it closes; the pointer is for the caller to find it while open.
NoteWindow* askNote(const std::string& quote, std::function<void(std::optional<std::string>)> done);

}  // namespace orvak::views::windows
