// The desktop's secret service through its command-line tool (the secret travels on standard
// input only).
#pragma once

#include <memory>
#include <string>

#include "platform/keychain.h"

namespace orvak::platform {

// A keychain reached through a secret-tool compatible program ("secret-tool" by default; tests
// pass a fake one).
std::shared_ptr<Keychain> makeSecretToolKeychain(std::string program = "secret-tool");

}  // namespace orvak::platform
