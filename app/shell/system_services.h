// The service a process names once at start-up for everything it makes: the login keyring
// (speech/secrets.h). The logic never chooses a backend for it; the programs do, here. (The
// synthesizer, the audio graph, the cue sounds' players and the voice catalogue come through
// AppServices instead.)
#pragma once

namespace orvak::shell {

// The Linux desktop's: secret-tool. First thing in main, before anything asks for a key.
void useSystemServices();

}  // namespace orvak::shell
