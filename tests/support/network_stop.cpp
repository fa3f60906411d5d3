// The test programs that use the network thread end it after their last test, in order and while
// Qt is whole, as a program's main does. A test may leave a request running (a refresh whose reply
// is still on its way when the test ends); left to the process's exit, the thread would go on
// running Qt's network machinery and its GLib event loop, with the application object it made,
// while exit tears down the statics they use.
#include <gtest/gtest.h>

#include "speech/net/net_thread.h"

namespace {

class NetworkStop : public ::testing::Environment {
 public:
  // A stopped thread stays stopped: where the rounds of a repeated run each tear the environment
  // down, only the last round stops it.
  void TearDown() override {
    ++rounds_;
    const int repeat = GTEST_FLAG_GET(repeat);
    const bool anotherRound = repeat < 0 || (GTEST_FLAG_GET(recreate_environments_when_repeating) && rounds_ < repeat);
    if (!anotherRound) orvak::net::NetThread::stopShared();
  }

 private:
  int rounds_ = 0;
};

[[maybe_unused]] auto* const kNetworkStop = ::testing::AddGlobalTestEnvironment(new NetworkStop);

}  // namespace
