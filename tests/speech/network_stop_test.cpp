// A program that ends while a voice request is still running: the network thread is stopped in
// order while Qt is whole, whichever goes first, the engine or the thread. Each case runs in a
// child process of its own, as the stop is for good.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "speech/inworld_engine.h"
#include "speech/net/net_thread.h"
#include "tests/vendor_servers/memory_keychain.h"
#include "tests/vendor_servers/silent_server.h"

using namespace orvak;

namespace {

constexpr const char* kHeldVoices = "/tts/v1/voices?languages=EN_US";
constexpr const char* kHeldStream = "/tts/v1/voice:stream";

// Ends the child with the reason on stderr, which the parent prints when the exit code is not 0.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// A warm-up and a sentence the server never answers, then the process ends the way a program's
// main does: `engineFirst` lets go of the engine before the stop (a command returning), else the
// engine outlives the thread (a service kept to the end of the process).
void endWithRequestsHeld(bool engineFirst) {
  test::SilentServer server;
  if (!server.listening()) fail("no server");
  setenv(InworldEngine::kBaseEnv, server.base().c_str(), 1);
  InworldOptions options;
  options.secrets = test::memorySecrets({{"inworld", "iw-test-key-1"}});
  options.warmupTimeout = 600;
  options.requestTimeout = 600;
  std::shared_ptr<InworldEngine> engine;
  {
    const net::SharedThreadStop stop;
    engine = InworldEngine::make("inworld-tts-2-flash", "Ashley", options);
    engine->prepare();
    engine->send("Hello.", 0, true);
    const auto heads = server.waitForRequests(2, 60);
    std::string seen;
    for (const auto& h : heads) seen += h + "; ";
    if (heads.size() != 2 || seen.find(kHeldVoices) == std::string::npos ||
        seen.find(kHeldStream) == std::string::npos) {
      fail("the server did not get the warm-up and the sentence: " + seen);
    }
    if (engineFirst) engine.reset();
  }
  if (QCoreApplication::instance() != nullptr) fail("the application object outlived the network thread");
  // Both held requests were aborted by the stop itself, not by the end of the process.
  if (!server.waitForCloses(60)) fail("a held request was still open after the stop");
  bool ran = false;
  net::NetThread::shared().run([&] { ran = true; });
  if (ran) fail("a task ran on the stopped thread");
  engine.reset();  // after the stop: its requests' replies are gone already and are not touched
  std::exit(0);    // Qt's statics go now, with nothing of the network left running
}

TEST(NetworkStopDeathTest, HeldRequestsAreAbortedAndQtEndsCleanlyWhicheverGoesFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool engineFirst : {true, false}) {
    SCOPED_TRACE(engineFirst ? "engine released before the stop" : "engine outlives the stop");
    EXPECT_EXIT(endWithRequestsHeld(engineFirst), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
