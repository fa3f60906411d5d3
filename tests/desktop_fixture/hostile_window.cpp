// A hostile window for the desktop tests: one paragraph whose text, as the accessibility bus
// sees it, is huge (the megabytes given as the first argument, 50 by default) and which answers
// every text request with all of it, whatever range was asked; with "ranges" as the third
// argument, with the range asked, as a well-behaved program with a huge document does; with
// "slow", with the range asked, but each question about a paragraph answered after 300 ms (a
// program whose main loop is busy), and a paragraph's text of the megabytes given; with "late",
// with the range asked, but every call the program is sent (any object, any question) answered
// 2 s late, one after the other, as a program whose main loop stalls on each event does. The
// window shows only a short line; the title is "Hostile". Prints "ready" once shown, then
// "asked: N" on each line read from standard input (N: the text requests answered so far); ends
// when standard input closes.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

std::atomic<int> asked{0};
double megabytes = 50;
bool answersRanges = false;
bool answersSlowly = false;

// A busy main loop: every question about a paragraph waits this long for its answer.
void busy() {
  if (answersSlowly) ::usleep(300'000);
}

// Holds every call the accessibility bridge is handed (a queued call on the main thread) for 2 s.
class LateAnswers : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ::usleep(2'000'000);
    return false;
  }
};

const QString& hugeText() {
  static const QString text = [] {
    const auto bytes = static_cast<qsizetype>(megabytes * 1024 * 1024);
    const QString sentence = QStringLiteral("The lamp burned all night above the harbour wall. ");
    QString t;
    t.reserve(bytes + sentence.size());
    while (t.size() < bytes) t += sentence;
    return t;
  }();
  return text;
}

class HugeParagraph : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit HugeParagraph(QWidget* w) : QAccessibleWidget(w, QAccessible::Paragraph) {}
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    busy();
    if (t == QAccessible::Name) return QString();
    return QAccessibleWidget::text(t);
  }
  QRect rect() const override {
    busy();
    return QAccessibleWidget::rect();
  }
  QAccessible::State state() const override {
    busy();
    return QAccessibleWidget::state();
  }

  // Every range gets the whole text, unless it answers ranges.
  QString text(int start, int end) const override {
    busy();
    ++asked;
    if (!answersRanges) return hugeText();
    const qsizetype from = std::clamp<qsizetype>(start, 0, hugeText().size());
    const qsizetype to = end < 0 ? hugeText().size() : std::clamp<qsizetype>(end, from, hugeText().size());
    return hugeText().mid(from, to - from);
  }
  int characterCount() const override { return static_cast<int>(hugeText().size()); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return widget()->geometry(); }
  int offsetAtPoint(const QPoint&) const override { return 0; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return QString();
  }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (!label || !label->property("huge").toBool()) return nullptr;
  return new HugeParagraph(label);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  if (argc > 1) megabytes = std::atof(argv[1]);
  const bool late = argc > 3 && std::string_view(argv[3]) == "late";
  answersSlowly = argc > 3 && std::string_view(argv[3]) == "slow";
  answersRanges = late || answersSlowly || (argc > 3 && std::string_view(argv[3]) == "ranges");
  QApplication app(argc, argv);
  // After the application, which installs the factory of Qt's own widgets: the last installed is
  // asked first.
  QAccessible::installFactory(factory);
  hugeText();  // built before the window shows, so that no request waits for it

  auto window = std::make_unique<QWidget>();
  window->setWindowTitle("Hostile");
  auto* layout = new QVBoxLayout(window.get());
  // Marked before it has a text: setting the text already makes Qt ask for its interface.
  const int paragraphs = argc > 2 ? std::atoi(argv[2]) : 1;
  for (int i = 0; i < paragraphs; ++i) {
    auto* paragraph = new QLabel;
    paragraph->setProperty("huge", true);
    paragraph->setText("The lamp burned all night.");
    layout->addWidget(paragraph);
  }
  window->setGeometry(120, 120, 480, 200);
  window->show();

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      app.quit();
      return;
    }
    std::printf("asked: %d\n", asked.load());
    std::fflush(stdout);
  });
  // From now on: the window has shown, and whoever waits for it on the bus finds it late.
  LateAnswers lateAnswers;
  if (late) app.installEventFilter(&lateAnswers);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
