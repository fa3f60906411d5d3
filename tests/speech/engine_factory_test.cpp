/*
 * Tests for EngineFactory, which builds one speech engine per vendor from an EngineConfig. make()
 * builds a new engine each call, carrying the config's model and voice for that vendor. engine()
 * keeps one engine per vendor and rebuilds it only when that vendor's own settings change. fresh()
 * builds one without replacing the kept one. The voice proxy set on a factory routes only inworld
 * engines, and engines made earlier see later proxy changes through shared state. Key checks read
 * only the factory's own secrets store.
 */
#include "speech/engine_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/linux/espeak_synth.h"
#include "speech/inworld_engine.h"
#include "speech/secrets.h"
#include "tests/vendor_servers/memory_keychain.h"

using namespace orvak;

TEST(EngineFactoryTest, EachVendorGetsItsEngineWithTheConfiguredModelAndVoice) {
  EngineConfig config;
  config.inworldModel = "inworld-tts-2";
  config.inworldVoice = "Olivia";
  config.cartesiaModel = "sonic-x";
  config.cartesiaVoice = "11111111-2222-3333-4444-555555555555";
  config.cartesiaVersion = "2030-01-01";

  const auto inworld = EngineFactory::make(Vendor::inworld, config, {});
  EXPECT_EQ(inworld->vendor(), Vendor::inworld);
  EXPECT_EQ(inworld->model(), "inworld-tts-2");
  EXPECT_EQ(inworld->voice(), "Olivia");
  // The inworld label joins the vendor name and the voice with a middle dot (U+00B7).
  EXPECT_EQ(inworld->label(), "Inworld \u00B7 Olivia");
  EXPECT_EQ(inworld->sampleRate(), 24000);
  // Empty options attach no sink, so a new engine reports none until setSink is called.
  EXPECT_EQ(inworld->sink(), nullptr);

  const auto cartesia = EngineFactory::make(Vendor::cartesia, config, {});
  EXPECT_EQ(cartesia->vendor(), Vendor::cartesia);
  EXPECT_EQ(cartesia->model(), "sonic-x");
  EXPECT_EQ(cartesia->voice(), "11111111-2222-3333-4444-555555555555");
  // Unlike inworld, the cartesia label carries the model, not the voice.
  EXPECT_EQ(cartesia->label(), "Cartesia sonic-x");

  // The on-device engine is given its synthesizer through the options, and its model is
  // "espeak-ng" whatever the config says.
  const auto onDevice = EngineFactory::make(Vendor::onDevice, config, {.synth = platform::makeEspeakSynth()});
  EXPECT_EQ(onDevice->vendor(), Vendor::onDevice);
  EXPECT_EQ(onDevice->model(), "espeak-ng");

  // shared_ptr equality compares the pointers, so this checks that a second make() gives a
  // distinct object.
  EXPECT_NE(EngineFactory::make(Vendor::inworld, config, {}), inworld) << "a new engine every time";
}

// A factory whose engines are real on-device ones, counted as they are made.
struct CountingFactory {
  // Every build the factory asks for, in order, with the vendor and the config it was given.
  std::vector<std::pair<Vendor, EngineConfig>> made;
  // The second constructor argument replaces how engines are built. The lambda captures `this`, so
  // a copied CountingFactory would still record into the original's `made`. Every vendor gets an
  // on-device engine, so no network is used.
  EngineFactory factory{{}, [this](Vendor v, const EngineConfig& c) {
                          made.emplace_back(v, c);
                          return EngineFactory::make(Vendor::onDevice, c, {.synth = platform::makeEspeakSynth()});
                        }};
};

TEST(EngineFactoryTest, AKeptEngineIsRebuiltOnlyWhenItsOwnVendorsSettingsChange) {
  CountingFactory f;
  EngineConfig config;
  // First use of each vendor builds: two entries in `made`.
  const auto inworld = f.factory.engine(Vendor::inworld, config);
  const auto cartesia = f.factory.engine(Vendor::cartesia, config);
  // Same vendor, unchanged config: the kept engine comes back and nothing is built.
  EXPECT_EQ(f.factory.engine(Vendor::inworld, config), inworld);
  EXPECT_EQ(f.made.size(), 2u);

  // A cartesia-only setting: the next two calls show that only the cartesia engine is rebuilt,
  // making three builds, the last one for cartesia.
  config.cartesiaVersion = "2031-01-01";
  EXPECT_EQ(f.factory.engine(Vendor::inworld, config), inworld) << "a Cartesia change leaves Inworld alone";
  EXPECT_NE(f.factory.engine(Vendor::cartesia, config), cartesia);
  ASSERT_EQ(f.made.size(), 3u);
  EXPECT_EQ(f.made.back().first, Vendor::cartesia);

  // An on-device-only setting leaves inworld alone. The first on-device request builds, taking the
  // count to 4, and the repeat reuses it.
  config.onDeviceVoice = "en-gb";
  EXPECT_EQ(f.factory.engine(Vendor::inworld, config), inworld);
  f.factory.engine(Vendor::onDevice, config);
  f.factory.engine(Vendor::onDevice, config);
  EXPECT_EQ(f.made.size(), 4u);

  // fresh() always builds, yet the kept inworld engine stays the one engine() returns.
  const auto answer = f.factory.fresh(Vendor::inworld, config);
  EXPECT_NE(answer, inworld) << "a fresh engine is never the kept one";
  EXPECT_EQ(f.factory.engine(Vendor::inworld, config), inworld) << "and does not replace it";
}

TEST(EngineFactoryTest, OnlyInworldGoesThroughTheVoiceProxyAndOnlyWhileItIsSet) {
  EngineFactory factory({});
  const EngineFactory other({});
  // The token source always yields a token, so the proxy route is always usable here.
  factory.setVoiceProxy(VoiceProxy{"https://example.invalid/api/voice/stream", [] {
                          return std::optional<std::string>("t");
                        }});
  EXPECT_TRUE(factory.viaVoiceProxy(Vendor::inworld));
  EXPECT_FALSE(factory.viaVoiceProxy(Vendor::cartesia));
  EXPECT_FALSE(factory.viaVoiceProxy(Vendor::onDevice));
  // canRead is true with no secrets at all, because the proxy route replaces the key.
  EXPECT_TRUE(factory.canRead(Vendor::inworld)) << "the proxy needs no key";
  // The proxy belongs to one factory; `other` was never given one.
  EXPECT_FALSE(other.viaVoiceProxy(Vendor::inworld)) << "another factory's engines go straight to the vendor";

  // The Inworld engines it makes read the proxy it holds now, not the one they were made with.
  const auto engine = std::dynamic_pointer_cast<InworldEngine>(factory.fresh(Vendor::inworld, {}));
  // dynamic_pointer_cast gives null if the engine is not an InworldEngine; ASSERT stops the test
  // before it is dereferenced.
  ASSERT_NE(engine, nullptr);
  // The engine reads the proxy through its shared() state, so clearing it on the factory is seen
  // by this already-built engine.
  EXPECT_TRUE(engine->shared()->proxy().has_value());
  factory.setVoiceProxy(std::nullopt);
  EXPECT_FALSE(factory.viaVoiceProxy(Vendor::inworld));
  EXPECT_FALSE(engine->shared()->proxy().has_value());
}

TEST(EngineFactoryTest, TheOnDeviceVoiceNeedsNoKeyAndCloudVoicesTheirOwn) {
  // An empty in-memory store; the factory below holds this same object.
  const auto secrets = test::memorySecrets({});
  const EngineFactory factory({.secrets = secrets});
  EXPECT_TRUE(factory.hasKey(Vendor::onDevice));
  EXPECT_FALSE(factory.hasKey(Vendor::inworld));
  // The test requires save's result to be false. The key is saved after the factory was built, so
  // hasKey must read the store at call time.
  ASSERT_FALSE(secrets->save("cartesia", "vendor-key-123456"));
  EXPECT_TRUE(factory.hasKey(Vendor::cartesia));
  EXPECT_FALSE(factory.hasKey(Vendor::inworld)) << "one vendor's key is not another's";
  EXPECT_TRUE(factory.canRead(Vendor::cartesia));
  EXPECT_FALSE(factory.canRead(Vendor::inworld));

  // Empty options: no secrets store, so only the on-device vendor, which needs no key, passes.
  const EngineFactory without({});
  EXPECT_FALSE(without.hasKey(Vendor::cartesia)) << "another factory's keys are not this one's";
  EXPECT_TRUE(without.hasKey(Vendor::onDevice));
}
