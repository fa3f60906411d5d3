/*
 * Keeps a tray icon and menu in step with the host's state. If no tray is available at
 * construction, it waits for one, either through the view's watch callback or by polling with a
 * doubling delay, and shows the icon once a tray appears. `refresh` picks the icon from a fresh
 * snapshot and starts or stops a pulsing animation. `perform` carries out a chosen row's action
 * through the host. Every deferred callback holds a weak copy of `alive_` and does nothing once
 * that can no longer be locked.
 */
#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/menu/status_menu.h"
#include "app/prefs.h"
#include "core/base/jsonl.h"
#include "core/base/log.h"
#include "core/base/paths.h"

namespace orvak {

TrayStatusMenu::TrayStatusMenu(std::unique_ptr<MenuHost> host, std::shared_ptr<TrayView> view)
    : host_(std::move(host)), view_(std::move(view)) {
  // Without a view, the object does nothing; `refresh` also returns early because `available_`
  // stays false.
  if (!view_) return;
  available_ = view_->available();
  if (!available_) {
    Log::write(kNoTrayLine);
    // The weak copy lets the callback detect that this object is gone before it touches `this`.
    std::weak_ptr<char> alive = alive_;
    const bool told = view_->watchForTray([alive, this] {
      if (alive.lock()) trayMayHaveCome();
    });
    // If the view cannot report a tray's arrival, polling starts at `kFirstTrayLook`.
    if (!told) lookForTray(kFirstTrayLook);
    return;
  }
  // The image first: a tray shown without one shows a blank.
  refresh();
  view_->show();
}

TrayStatusMenu::~TrayStatusMenu() { trayLook_.cancel(); }

void TrayStatusMenu::trayMayHaveCome() {
  // Both the watch callback and polling may call this, so a tray that is already handled, or not
  // really there, is ignored.
  if (available_ || !view_->available()) return;
  available_ = true;
  Log::write(kTrayAppearedLine);
  refresh();
  view_->show();
}

void TrayStatusMenu::lookForTray(double wait) {
  std::weak_ptr<char> alive = alive_;
  trayLook_ = dispatch::main().asyncAfter(wait, [alive, this, wait] {
    if (!alive.lock()) return;
    if (!view_->available()) {
      // Each miss doubles the wait, capped at `kLongestTrayLook`: w, 2w, 4w and so on until the
      // cap.
      lookForTray(std::min(wait * 2, kLongestTrayLook));
      return;
    }
    trayMayHaveCome();
  });
}

void TrayStatusMenu::stopPulse() { pulse_.cancel(); }

void TrayStatusMenu::refresh() {
  if (!available_) return;
  const menu::Snapshot s = host_->snapshot();
  // `look_` is kept so `tick` can redraw the same look at each new phase.
  const menu::IconLook look = look_ = menu::iconLook(s.accessibility, s.player, s.hotkeyCode);
  if (look.icon != menu::Icon::reading) {
    stopPulse();
    view_->showIcon(look, 0);
  } else if (view_->reducedMotion()) {
    stopPulse();
    view_->showIcon(look, kSteadyPhase);
  } else if (!pulse_.isActive()) {
    phase_ = 0;
    view_->showIcon(look, phase_);
    std::weak_ptr<char> alive = alive_;
    pulse_ = dispatch::RepeatingTimer(dispatch::main(), kPulseInterval, [alive, this] {
      if (alive.lock()) tick();
    });
  }
  view_->menuChanged();
}

void TrayStatusMenu::tick() {
  // Advances by `kPulseStep`, wrapping past 1 back toward 0.
  phase_ = std::fmod(phase_ + kPulseStep, 1.0);
  // A sum that lands on 1 within rounding wraps to 0 too: the phase stays in [0, 1).
  if (phase_ >= 1.0 - 1e-9) phase_ = 0;
  view_->showIcon(look_, phase_);
}

// Built from a fresh snapshot on each call, so the menu reflects the state at the moment it is
// asked for.
std::vector<menu::Row> TrayStatusMenu::rows() { return menu::build(host_->snapshot()); }

void TrayStatusMenu::perform(menu::Action action, const std::string& value) {
  using A = menu::Action;
  std::weak_ptr<char> alive = alive_;
  switch (action) {
    case A::none:
      return;
    case A::readNow:
      // The read starts after `kReadDelay` on the main queue rather than at once.
      dispatch::main().asyncAfter(kReadDelay, [alive, this] {
        if (alive.lock()) host_->trigger("menu", -1, ReadOptions{});
      });
      return;
    case A::control:
      host_->control(value);
      return;
    case A::pickVendor:
      if (const auto v = vendorFromRaw(value)) host_->prefs().setVendor(*v);
      return;
    case A::pickSpeed: {
      char* end = nullptr;
      // Nothing is set when no digits parse or the value is not finite.
      const float speed = std::strtof(value.c_str(), &end);
      if (end != value.c_str() && std::isfinite(speed)) host_->prefs().setSpeed(speed);
      return;
    }
    case A::toggleAlwaysOn:
      host_->prefs().setAlwaysOnListening(!host_->prefs().alwaysOnListening());
      return;
    case A::settings:
      host_->windows().showMain(MainModel::Page::general);
      return;
    case A::onboarding:
      host_->windows().showOnboarding();
      return;
    case A::openNotes:
      host_->windows().showNotes(value.empty() ? std::nullopt : std::optional<std::string>(value));
      return;
    case A::askLibrary:
      host_->windows().reloadModels();
      host_->windows().showMain(MainModel::Page::library);
      // The library page is shown first; the focus request is posted after `kFocusAskDelay`.
      dispatch::main().asyncAfter(kFocusAskDelay, [alive, this] {
        if (alive.lock()) host_->post("orvak.focusAsk");
      });
      return;
    case A::openResearch: {
      const auto file = OrvakPaths::research();
      std::error_code ec;
      // Failures here are left to the opening, which shows what is there.
      if (!std::filesystem::exists(file, ec)) {
        try {
          JSONL::appendBytes("", file);  // an empty file, made as private as the research it will hold
        } catch (const FileError&) {
        }
      }
      host_->open(file);
      return;
    }
    case A::openLogs:
      host_->open(OrvakPaths::logs());
      return;
    case A::feedback:
      host_->feedback();
      return;
    case A::quit:
      host_->quit();
      return;
  }
}

}  // namespace orvak
