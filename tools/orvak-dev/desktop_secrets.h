// The keys and the account token as the application finds them: over the desktop's keyring
// (secret-tool), the environment first. Each command that needs one makes its own.
#pragma once

#include <memory>

#include "speech/secrets.h"

namespace orvak::dev {

std::shared_ptr<Secrets> desktopSecrets();

}  // namespace orvak::dev
