// Whether a linear echo filter takes the echo out well enough of late to be listened through: how
// much quieter the microphone is after it than before, over the frames that hold sound but no
// voice of its own (the echo, or the room's noise when nothing plays). A filter whose far end
// slipped against the echo (the output stalled and was refilled, its latency changed) passes the
// echo nearly whole until it has learnt the path again; a suppressing canceller stands in then.
#pragma once

namespace orvak::voice {

class EchoReturnLoss {
 public:
  // One 10 ms frame: the microphone's mean square before and after the filter, and whether the
  // frame holds a voice the far end does not explain (nothing is learnt from it: the filter is
  // judged on the echo alone, and a voice starting keeps the judgement made before it).
  void frame(double before, double after, bool voice);
  // The filter took the sound out by enough, over enough frames.
  bool cancelling() const;

 private:
  double lossDb_ = 0;  // after against before, tracked
  int frames_ = 0;     // frames with sound tracked, up to a bound
};

}  // namespace orvak::voice
