// Frames of everything that moves, as pure functions of the time in seconds, and the ticker
// that redraws a moving widget.
#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace orvak::look {

// The sheen's horizontal offset in units of the view's width: it rests off to the left (-1.2)
// for the first 70 % of every 5.5 s cycle, then sweeps to +1.2.
double shineOffset(double t);
inline constexpr double kShineCycle = 5.5;
inline constexpr double kShineRest = 0.7 * kShineCycle;  // where in the cycle the sweep begins

struct OrbFrame {
  double breath;     // scale of the body; the glow is 1.15 times it
  QPointF highlight; // centre of the radial gradient, in unit coordinates of the circle
};
OrbFrame heroOrbFrame(double t);

struct DotFrame {
  double ringScale;
  double ringOpacity;  // 0 when there is no ring
  double dotOpacity;
};
// The status dot: when ok a ring spreads and fades every 2 s; when not, the dot blinks over 0.7 s
// each way.
DotFrame statusDotFrame(bool ok, double t);

// Seconds on the wall clock, the time every moving piece is drawn at.
double wallSeconds();

// Redraws one widget at most 30 times a second, only while its motion shows something: while
// its owner says it runs (a read, a hover, work under way) or for a while after a change (a
// transition), and then only while the widget can be seen: shown, its window neither minimised
// nor covered (window_visibility.h), motion allowed. An idle window therefore draws nothing.
// `freeze` pins the time (pictures and tests), which also stops the timer.
class FrameTicker : public QObject {
 public:
  // `onShow` seconds of frames each time the widget is shown (its entrance); 0 for none.
  explicit FrameTicker(QWidget* widget, double onShow = 0);
  double now() const;
  // The time a moving piece draws its frame at: the frozen time, else the seconds since its frames
  // began, else 0 (the resting frame) when none are wanted.
  double phaseTime() const;
  void freeze(double t);
  bool frozen() const { return frozen_.has_value(); }
  // Frames for as long as `on` stays true.
  void setRunning(bool on);
  // Frames for the next `seconds`, on top of whatever else asks for them.
  void play(double seconds);
  // Frames are wanted now (whether or not the widget can be seen).
  bool wanted() const;
  bool isRunning() const { return timer_.isActive(); }
  // What the timer does on each frame: redraws, and stops once no frames are wanted. Public for
  // tests, which also give the ticker a clock of their own.
  void tick();
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();
  void watchWindow();
  QWidget* widget_;
  QTimer timer_;
  std::optional<double> frozen_;
  std::function<double()> clock_ = wallSeconds;
  double onShow_;
  bool running_ = false;
  double until_ = 0;    // wall seconds up to which frames were asked for
  double started_ = 0;  // wall seconds when the frames wanted now began
  QObject* watchedWindow_ = nullptr;
};

}  // namespace orvak::look
