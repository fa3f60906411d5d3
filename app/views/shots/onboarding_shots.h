// Pictures of the first-run window for `orvak-dev shot onboarding`.
#pragma once

#include "app/views/shots/shots.h"

namespace orvak::views::onboarding {

// "onboarding": --step N [--ax on|off] [--hint] [--mic granted|notasked|denied] [--wayland] [--no-keys].
Shot onboardingShot();

}  // namespace orvak::views::onboarding
