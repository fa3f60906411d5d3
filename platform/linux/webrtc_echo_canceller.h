// Echo cancellation with WebRTC's audio processing, whichever of its APIs the system has
// (webrtc_frame_processor.h).
#pragma once

#include <memory>

#include "platform/echo_canceller.h"

namespace orvak::platform {

// Its echo canceller on, told the delay that the far end's and the microphone's times give, which
// it refines from the signals (devices add latency the sound server does not know of). Throws
// EchoCancellerError when it cannot be set up at `sampleRate` (8, 16, 32 or 48 kHz). What is
// recognised is a linear filter's output alone (linear_echo_filter.h) wherever that filter takes
// the echo out well (core/voice/echo_return_loss.h), WebRTC's gentle suppression elsewhere: the
// suppression WebRTC puts after its filter, even at its gentlest, took 7 to 13 dB from the start
// of a voice talking over the speakers and coloured the rest. Voice activity is decided on
// WebRTC's hard suppression, which gives way to the frame to recognise where the microphone holds
// a voice the far end does not explain (core/voice/double_talk.h): someone talking over the
// speakers is heard from their first syllable, which the hard suppression takes away.
std::unique_ptr<EchoCanceller> makeWebrtcEchoCanceller(double sampleRate);

}  // namespace orvak::platform
