#include "app/shell/system_services.h"

#include "platform/audio_device.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/secret_tool_keychain.h"
#include "speech/secrets.h"

namespace orvak::shell {

void useSystemServices() {
  Secrets::useKeychain(platform::makeSecretToolKeychain());
  platform::useOutputAudioDevices(platform::chooseOutputAudioDevice);
}

}  // namespace orvak::shell
