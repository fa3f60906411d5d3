/*
 * Maps a time in seconds to each moving piece's frame (the sheen's offset, the hero orb's breath
 * and drifting point, a status dot's pulse) and drives repaints with FrameTicker. A ticker wants
 * frames while running or until a played span ends; its 34 ms timer runs only while frames are
 * wanted, it is not frozen, motion is not reduced and the widget can be seen. Show, hide, expose,
 * state and visibility events of the widget and its window make it check again.
 */
#include "app/views/look/motion.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/views/look/appearance.h"
#include "app/views/look/window_visibility.h"

namespace orvak::look {
namespace {

// fmod keeps the sign of `t`, so a negative remainder is moved up by one period: t = -0.5 with
// period 2 gives -0.5, then 1.5.
double positiveMod(double t, double period) {
  const double r = std::fmod(t, period);
  return r < 0 ? r + period : r;
}

}  // namespace

// The first 70 % of each cycle rests at -1.2; the last 30 % runs linearly to 1.2. At p = 0.85,
// (0.15 / 0.3) * 2.4 - 1.2 = 0, mid-sweep.
double shineOffset(double t) {
  const double p = positiveMod(t, kShineCycle) / kShineCycle;
  return p < 0.7 ? -1.2 : (p - 0.7) / 0.3 * 2.4 - 1.2;
}

OrbFrame heroOrbFrame(double t) {
  // The scale breathes 3.5 % either way with a 6 s period; the point drifts on two slower,
  // unrelated sines.
  const double breath = 1 + 0.035 * std::sin(2 * t * std::numbers::pi / 6);
  return {breath, QPointF(0.32 + 0.06 * std::sin(t / 3.1), 0.3 + 0.05 * std::cos(t / 2.7))};
}

DotFrame statusDotFrame(bool ok, double t) {
  if (ok) {
    const double p = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(positiveMod(t, 2.0) / 2.0);
    return {1 + 1.4 * p, 0.7 * (1 - p), 1.0};
  }
  // There and back: 0.7 s toward dim, 0.7 s back.
  const double phase = positiveMod(t, 1.4);
  // A triangle from 0 up to 1 and back down: phase 1.05 gives (1.4 - 1.05) / 0.7 = 0.5.
  const double linear = phase < 0.7 ? phase / 0.7 : (1.4 - phase) / 0.7;
  const double p = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(linear);
  return {1.0, 0.0, 1 - 0.75 * p};
}

double wallSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

FrameTicker::FrameTicker(QWidget* widget, double onShow) : QObject(widget), widget_(widget), onShow_(onShow) {
  timer_.setInterval(34);  // at most 30 frames a second
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  widget_->installEventFilter(this);
}

double FrameTicker::now() const { return frozen_ ? *frozen_ : clock_(); }

double FrameTicker::phaseTime() const {
  if (frozen_) return *frozen_;
  return wanted() ? std::max(0.0, clock_() - started_) : 0.0;
}

void FrameTicker::freeze(double t) {
  frozen_ = t;
  update();
  widget_->update();
}

void FrameTicker::setRunning(bool on) {
  if (running_ == on) return;
  // started_ is reset only when no frames were wanted, so joining a span already playing keeps its
  // phase.
  if (on && !wanted()) started_ = clock_();
  running_ = on;
  update();
  widget_->update();
}

void FrameTicker::play(double seconds) {
  if (!wanted()) started_ = clock_();
  // A shorter play never cuts an earlier, longer one short.
  until_ = std::max(until_, clock_() + seconds);
  update();
}

bool FrameTicker::wanted() const { return running_ || clock_() < until_; }

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (watched == widget_ && (type == QEvent::Show || type == QEvent::Hide)) {
    if (type == QEvent::Show) {
      watchWindow();
      if (onShow_ > 0) play(onShow_);
    }
    update();
  } else if ((watched == watchedWindow_ || watched == widget_->window()) &&
             (type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Show ||
              type == QEvent::Hide || type == kVisibilityChanged)) {
    update();
  }
  return QObject::eventFilter(watched, event);
}

// The top-level widget tells when it is minimised; its native window when it is exposed.
void FrameTicker::watchWindow() {
  QWidget* top = widget_->window();
  QWindow* handle = top->windowHandle();
  // Until the top-level widget has a native window, the widget itself is watched; a later Show
  // calls this again and moves the filter to the handle.
  QObject* window = handle ? static_cast<QObject*>(handle) : top;
  if (window == watchedWindow_) return;
  if (handle) watchCovering(*handle);
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = window;
  window->installEventFilter(this);
  if (window != top) top->installEventFilter(this);
  connect(window, &QObject::destroyed, this, [this, window] {
    if (watchedWindow_ == window) watchedWindow_ = nullptr;
  });
}

void FrameTicker::tick() {
  widget_->update();
  // Past its last asked-for frame: one more draws the resting state, then the timer stops.
  if (!wanted()) update();
}

void FrameTicker::update() {
  // When the timer stops, one more repaint draws the resting or frozen frame.
  const bool run = !frozen_ && wanted() && !reducedMotion() && canBeSeen(*widget_);
  if (run && !timer_.isActive()) {
    timer_.start();
  } else if (!run && timer_.isActive()) {
    timer_.stop();
    widget_->update();
  }
}

}  // namespace orvak::look
