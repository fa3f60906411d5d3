#include "app/settings_pages/host_voice_page.h"

#include "app/account/account.h"
#include "app/audio/audio_graph.h"
#include "app/voice_catalog/account_voice_source.h"
#include "app/voice_catalog/voice_catalog.h"
#include "app/windows/windows_host.h"
#include "platform/audio_device.h"
#include "speech/engine_factory.h"

namespace orvak {
namespace {

// Without an account client there is no list and no sample.
class NoVoices final : public VoiceSource {
 public:
  void voices(ListReply reply) override { reply(std::nullopt); }
  void voiceSample(const std::string&, SampleReply reply) override { reply(std::nullopt); }
};

class HostVoicePage final : public VoicePageHost {
 public:
  explicit HostVoicePage(WindowsHost& host)
      : host_(host), account_(host.account()), secrets_(host.secrets()), catalog_(host.voiceCatalog()) {
    if (account_) {
      source_ = std::make_unique<AccountVoiceSource>(*account_);
    } else {
      source_ = std::make_unique<NoVoices>();
    }
    if (!catalog_) {
      silent_ = AudioGraph::make(platform::makeNullAudioDevice());
      catalog_ = VoiceCatalog::make({}, *silent_);
    }
  }
  // The sample read carries the cue-sound choice of the moment, as the host's test read does.
  void trigger(const std::string&, double, ReadOptions, std::optional<std::string> text) override {
    if (text) host_.testRead(*text);
  }
  bool reading() const override { return host_.reading(); }
  void stopReading() override { host_.stopReading(); }
  Observers<>::Subscription observeReading(std::function<void()> observer) override {
    return host_.observeReading(std::move(observer));
  }
  bool hasKey(std::string_view name) const override { return secrets_->has(std::string(name)); }
  bool canRead(Vendor vendor) const override { return host_.canRead(vendor); }
  VoiceCatalog& catalog() override { return *catalog_; }
  VoiceSource& voiceSource() override { return *source_; }
  std::vector<OnDeviceEngine::VoiceChoice> onDeviceVoices() override { return OnDeviceEngine::voices(host_.synth()); }
  std::vector<InworldEngine::Voice> naturalVoices() override { return host_.naturalVoices(); }

 private:
  WindowsHost& host_;
  std::shared_ptr<Account> account_;  // kept while the page lives: the source reads it
  std::shared_ptr<Secrets> secrets_;
  std::unique_ptr<VoiceSource> source_;
  // A host without a catalogue gets an empty one of the page's own, on a graph that plays nowhere
  // (declared first: the catalogue plays on it until it goes).
  std::shared_ptr<AudioGraph> silent_;
  std::shared_ptr<VoiceCatalog> catalog_;
};

}  // namespace

std::unique_ptr<VoicePageHost> voicePageHostOver(WindowsHost& host) { return std::make_unique<HostVoicePage>(host); }

}  // namespace orvak
