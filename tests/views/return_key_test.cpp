// Return and Enter press the focused push button, whatever draws it, and leave switches, choices
// and disabled buttons to the window, as Space would not press them either.
#include "app/views/look/return_key.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "app/views/look/controls.h"
#include "tests/views/look_test.h"

namespace orvak::look {
namespace {

// A window that counts the Returns that come up to it, as the first-run window takes them for its
// default button.
class Window : public QWidget {
 public:
  int returns = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) ++returns;
  }
};

TEST(ReturnKey, TheFocusedPushButtonIsPressedAndEverythingElseIsTheWindowsToTake) {
  pressFocusedButtonsOnReturn();
  pressFocusedButtonsOnReturn();  // once is enough: a second install presses nothing twice

  struct Case {
    std::string what;
    std::function<QAbstractButton*(QWidget*)> make;
    Qt::Key key = Qt::Key_Return;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int clicks = 0;
    int toTheWindow = 0;
  };
  const auto capsule = [](QWidget* w) { return new MarginButton("Skip for Now", false, w); };
  const std::vector<Case> cases = {
      {"a capsule button", capsule, Qt::Key_Return, Qt::NoModifier, 1, 0},
      {"a capsule button, the keypad's Enter", capsule, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
      {"a capsule button, Ctrl+Return", capsule, Qt::Key_Return, Qt::ControlModifier, 0, 1},
      {"a disabled capsule button",
       [](QWidget* w) {
         auto* b = new MarginButton("Continue", true, w);
         b->setEnabled(false);
         return b;
       },
       Qt::Key_Return, Qt::NoModifier, 0, 1},
      {"a switch", [](QWidget* w) { return new OrbitSwitch(w); }, Qt::Key_Return, Qt::NoModifier, 0, 1},
      {"a choice card",
       [](QWidget* w) {
         auto* b = new MarginButton("Right Alt, twice", false, w);
         makeRadioCard(*b);
         return b;
       },
       Qt::Key_Return, Qt::NoModifier, 0, 1},
      {"a stock push button outside a dialog", [](QWidget* w) { return new QPushButton("Open", w); }, Qt::Key_Return,
       Qt::NoModifier, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window window;
    auto* column = new QVBoxLayout(&window);
    QAbstractButton* button = c.make(&window);
    column->addWidget(button);
    window.show();
    test::activate(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(button->hasFocus(), button->isEnabled()) << "a disabled button takes no focus";
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    const bool wasChecked = button->isChecked();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(window.returns, c.toTheWindow);
    EXPECT_EQ(button->isChecked(), wasChecked) << "Return turns no switch and chooses nothing";
  }
}

}  // namespace
}  // namespace orvak::look
