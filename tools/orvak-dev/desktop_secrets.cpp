/*
 * Each call makes a fresh Secrets over the secret-tool keychain.
 */
#include "tools/orvak-dev/desktop_secrets.h"

#include "platform/linux/secret_tool_keychain.h"

namespace orvak::dev {

std::shared_ptr<Secrets> desktopSecrets() { return std::make_shared<Secrets>(platform::makeSecretToolKeychain()); }

}  // namespace orvak::dev
