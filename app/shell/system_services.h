// The services a process has one of, named once at start-up for everything the process makes: the
// login keyring (speech/secrets.h) and the sound output the cue sounds' own players play to
// (platform/audio_device.h). The logic never chooses a backend for them; the programs do, here.
// (The synthesizer, the audio graph and the voice catalogue come through AppServices instead.)
#pragma once

namespace orvak::shell {

// The Linux desktop's: secret-tool and the sound server (or the null device where none answers, or
// as ORVAK_AUDIO says). First thing in main, before anything plays or asks for a key.
void useSystemServices();

}  // namespace orvak::shell
