// The voice controller behind the reading controller's seam (app/controller/voice_commands.h):
// the seam's events are handed to the voice controller itself.
#pragma once

#include <memory>

#include "app/controller/voice_commands.h"
#include "app/voice/listener.h"
#include "app/voice/transcriber.h"
#include "app/voice/voice_controller.h"
#include "platform/audio_input.h"
#include "platform/dictionary.h"

namespace orvak {

std::shared_ptr<VoiceCommands> makeVoiceCommands(std::shared_ptr<VoiceController> controller);

// What listening runs on, from the desktop the program links: the microphone's sound, the
// recogniser, echo cancellation and the dictionary "define" reads.
struct VoiceDevices {
  std::unique_ptr<platform::AudioInput> input;
  Transcriber::RecognizerFactory makeRecognizer;
  Listener::CancellerFactory makeCanceller;
  std::shared_ptr<platform::Dictionary> dictionary;
};

// For the application: `devices`, and the research store, settings, audio graph and hardware view
// of `parts`; a saved item announces the library change.
std::shared_ptr<VoiceCommands> makeAppVoice(const VoiceCommandParts& parts, VoiceDevices devices);

}  // namespace orvak
