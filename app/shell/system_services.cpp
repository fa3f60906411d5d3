/*
 * Points the speech secrets at a secret-tool keychain, the Linux desktop's backend.
 */
#include "app/shell/system_services.h"

#include "platform/linux/secret_tool_keychain.h"
#include "speech/secrets.h"

namespace orvak::shell {

void useSystemServices() { Secrets::useKeychain(platform::makeSecretToolKeychain()); }

}  // namespace orvak::shell
