// The sound server (PulseAudio, or PipeWire's PulseAudio server) behind the platform's sound
// interfaces: the output device, the input, the hardware view and the microphone's state. Programs
// make these where they are assembled and hand them down; nothing above the platform layer names
// them.
#pragma once

#include <memory>
#include <string>

#include "platform/audio_device.h"
#include "platform/audio_hardware.h"
#include "platform/audio_input.h"
#include "platform/microphone.h"

namespace orvak::platform {

// The output; `open` throws when no server answers.
std::unique_ptr<AudioDevice> makePulseAudioDevice(std::string clientName);

// True when a server accepts a connection now.
bool pulseServerAnswers(const std::string& clientName);

// The output a Linux program plays to: ORVAK_AUDIO=pulse or null forces one; otherwise the sound
// server when it answers, else the null device (headless runs and CI have no server).
std::unique_ptr<AudioDevice> chooseOutputAudioDevice(const std::string& clientName);

// A record stream on the default source, mono float at `sampleRate` (the server converts), read
// in 10 ms chunks on a thread of its own.
std::unique_ptr<AudioInput> makePulseAudioInput(std::string clientName, double sampleRate = 48000);

// A view of the server's devices; its change watches may call back until it is gone, so a
// program keeps the one it watches through for as long as it runs.
std::unique_ptr<AudioHardware> makePulseAudioHardware(std::string clientName);

// Granted while the server has a capture source that is not the monitor of an output; no server
// means denied.
std::shared_ptr<Microphone> makePulseMicrophone(std::string clientName);

}  // namespace orvak::platform
