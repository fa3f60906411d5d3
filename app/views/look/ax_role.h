// Plain widgets that stand for something a screen reader names by its role: the first-run window
// as a dialog, a page's heading as one heading element, a spoken notice.
#pragma once

#include <QAccessible>
#include <cstddef>
#include <deque>
#include <QString>
#include <QWidget>

namespace orvak::look {

// `widget` reports itself as `role` with its accessible name and description. A leaf is one
// element: the labels it is drawn with stay out of the tree, so its text is read once. Call before
// the widget is first shown.
void setAccessibleRole(QWidget& widget, QAccessible::Role role, bool leaf);

// Tells a screen reader a short sentence without moving the focus: a notification element that
// shows with the sentence as its name, which screen readers speak as it appears, wherever the focus
// is (another program's window included). It hangs from the application, not from `anchor`'s
// window: a reader speaks what lies between a notification and the focus it last presented, and
// under the window that is the whole dialog again, before the sentence. It sits in no list of
// children, so a read of the window's text never meets it.
class Announcer {
 public:
  // Notices kept answerable after they are told: a reader asks a notice's name some time after
  // its event, and a quick second sentence must not change what the first one says.
  static constexpr std::size_t kKept = 8;

  explicit Announcer(QWidget& anchor);
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  void say(const QString& sentence);
  const QString& last() const { return sentence_; }

 private:
  QWidget& anchor_;
  QString sentence_;
  std::deque<QAccessible::Id> told_;  // oldest first
};

}  // namespace orvak::look
