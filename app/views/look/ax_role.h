// Plain widgets that stand for something a screen reader names by its role: the first-run window
// as a dialog, a page's heading as one heading element, a spoken notice.
#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace orvak::look {

// `widget` reports itself as `role` with its accessible name and description. A leaf is one
// element: the labels it is drawn with stay out of the tree, so its text is read once. Call before
// the widget is first shown.
void setAccessibleRole(QWidget& widget, QAccessible::Role role, bool leaf);

// Tells a screen reader a short sentence without moving the focus: a notification element that
// shows with the sentence as its name, which screen readers speak as it appears. It belongs to
// `anchor`'s window but sits in no list of children, so a read of the window's text never meets it.
class Announcer {
 public:
  explicit Announcer(QWidget& anchor);
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  void say(const QString& sentence);
  const QString& last() const { return sentence_; }

 private:
  QWidget& anchor_;
  QString sentence_;
  QAccessible::Id id_ = 0;
};

}  // namespace orvak::look
