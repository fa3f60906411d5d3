// Pictures of the voice picker and the Voice page over a fixture list of voices.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <stdexcept>

#include "app/audio/audio_graph.h"
#include "app/prefs.h"
#include "app/settings_pages/voice_page_host.h"
#include "app/views/qt_main_queue.h"
#include "app/views/settings/keep_alive.h"
#include "app/views/settings/settings_pane.h"
#include "app/views/shots/settings_shots.h"
#include "app/views/settings/voice_picker.h"
#include "app/views/settings/voice_tab.h"
#include "app/voice_catalog/voice_catalog.h"
#include "app/voice_catalog/voice_source.h"
#include "core/base/json.h"
#include "platform/sim/capture_audio_device.h"

namespace orvak::views::settings {
namespace {

// About thirty voices in several languages and accents.
VoiceCatalogList fixtureVoices() {
  // Some rows leave gender or accent empty, and a few describe the voice in its own language.
  struct V {
    const char* name;
    const char* gender;
    const char* accent;
    const char* lang;
    const char* description;
  };
  const V rows[] = {
      {"Ava", "female", "american", "en", "Warm, clear and even"},
      {"Ben", "male", "british", "en", "Calm storyteller"},
      {"Cleo", "female", "scottish", "en", "Bright and quick"},
      {"Dara", "female", "irish", "en", "Soft, close to the microphone"},
      {"Eli", "male", "american", "en", "Low and steady newsreader"},
      {"Fern", "female", "australian", "en", "Friendly, a little playful"},
      {"Gus", "male", "", "en", "Plain and neutral"},
      {"Hana", "female", "british", "en", "Precise, measured lecturer"},
      {"Ivo", "male", "south african", "en", "Relaxed conversational voice"},
      {"Jade", "female", "american", "en", "Youthful and energetic"},
      {"Kai", "male", "new zealand", "en", "Easy-going and warm"},
      {"Lena", "female", "indian", "en", "Crisp and articulate"},
      {"Milo", "male", "british", "en", "Deep audiobook narrator"},
      {"Nora", "female", "canadian", "en", "Gentle and patient"},
      {"Owen", "male", "welsh", "en", "Lilting and bright"},
      {"Pia", "female", "american", "en", "Confident presenter"},
      {"Quinn", "", "american", "en", "Even and unhurried"},
      {"Rosa", "female", "", "es", "Cálida y clara"},
      {"Sven", "male", "", "sv", "Lugn berättare"},
      {"Tomas", "male", "", "cs", "Klidný a jasný"},
      {"Ulla", "female", "", "de", "Ruhig und deutlich"},
      {"Vera", "female", "", "fr", "Douce et posée"},
      {"Wim", "male", "", "nl", "Helder en vriendelijk"},
      {"Xiu", "female", "", "zh", "Clear and bright"},
      {"Yuki", "female", "", "ja", "Soft and steady"},
      {"Zane", "male", "scottish", "en", "Gravelly, late-night radio"},
      {"Ayo", "male", "nigerian", "en", "Rich and resonant"},
      {"Bea", "female", "irish", "en", "Cheerful morning voice"},
      {"Caro", "female", "", "it", "Vivace e chiara"},
      {"Dev", "male", "indian", "en", "Thoughtful explainer"},
  };
  VoiceCatalogList list{"Ava", {}};
  for (const auto& r : rows) {
    // The name is used for both of the first two fields, with one language per voice.
    list.voices.push_back({r.name, r.name, r.description, r.gender, r.accent, {r.lang}, false});
  }
  return list;
}

// A short silent WAV, as a sample file arrives from the service.
std::vector<std::uint8_t> silentWav(int frames) {
  // The RIFF header is little-endian: put32(38) writes the bytes 38, 0, 0, 0.
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  };
  // Mono 16-bit PCM takes two bytes per frame.
  const std::uint32_t data = std::uint32_t(frames) * 2;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and
  // 8 for the data header make 36, plus the samples.
  put32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The fmt chunk: a 16-byte body, format 1 (PCM), one channel, 22050 frames per second, 44100
  // bytes per second (22050 x 2), 2 bytes per frame and 16 bits per sample.
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(44100);
  put16(2);
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(data);
  // The samples are zero-filled, which is silence.
  out.resize(out.size() + data, 0);
  return out;
}

// A source that never answers the list, and answers samples only when told to.
class ShotSource final : public VoiceSource {
 public:
  // Left false, so a preview waits forever for its sample (the fetching state); pickerShot sets it
  // for the playing state.
  bool answerSamples = false;
  // The reply is never called.
  void voices(ListReply) override {}
  void voiceSample(const std::string&, SampleReply reply) override {
    // 22050 x 20 frames is twenty seconds at 22050 Hz, or 882000 bytes of samples, long enough
    // that it is still playing when the picture is painted.
    if (answerSamples) reply(silentWav(22050 * 20));
  }
};

// The temporary folder is declared first, so it is removed last; the catalog is made over *graph,
// which is built before it.
struct ShotVoices {
  QTemporaryDir dir;
  // The graph plays into a capture device and tape; its string callback does nothing.
  std::shared_ptr<AudioGraph> graph =
      AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                       [](const std::string&) {});
  std::shared_ptr<VoiceCatalog> catalog;
  ShotSource source;

  // pickerShot passes false for --state loading, so no voices.json exists when the catalog is
  // made.
  explicit ShotVoices(bool withList) {
    const std::filesystem::path cache = std::filesystem::path(dir.path().toStdString()) / "voices.json";
    if (withList) {
      json::Json j = fixtureVoices();
      // The stream is a temporary, flushed and closed at the end of this statement, before the
      // catalog is made over the path.
      std::ofstream(cache) << j.dump();
    }
    catalog = VoiceCatalog::make(cache, *graph);
  }
};

class ShotVoiceHost final : public VoicePageHost {
 public:
  ShotVoiceHost(ShotVoices& voices, bool signedIn) : voices_(voices), signedIn_(signedIn) {}
  void trigger(const std::string&, double, ReadOptions, std::optional<std::string>) override {}
  bool reading() const override { return false; }
  void stopReading() override {}
  Observers<>::Subscription observeReading(std::function<void()>) override { return {}; }
  // "account" answers whether the shot is signed in; only one other key name answers true, and any
  // other name answers false.
  bool hasKey(std::string_view name) const override { return name == "account" ? signedIn_ : name == "inworld"; }
  bool canRead(Vendor) const override { return true; }  // every key stored
  // Borrowed from ShotVoices, which has to outlive the host.
  VoiceCatalog& catalog() override { return *voices_.catalog; }
  VoiceSource& voiceSource() override { return voices_.source; }
  std::vector<OnDeviceEngine::VoiceChoice> onDeviceVoices() override {
    return {{"en-us", "English (America) (default, en-us)"}, {"en-gb", "English (Great Britain) (default, en-gb)"}};
  }
  std::vector<InworldEngine::Voice> naturalVoices() override {
    return {{"Ava", "Ava", "Warm, clear and even"}, {"Ben", "Ben", "Calm storyteller"}};
  }

 private:
  ShotVoices& voices_;
  bool signedIn_;
};

// Several turns of the loop, so work posted while handling earlier events also runs before
// painting.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// --state: loading has no cached list, list is the default, no-match types a search that finds no
// name, fetching starts a preview that is never answered, and playing starts one that is.
QImage pickerShot(double scale, const ShotOptions& o) {
  const auto state = o.value("--state").value_or("list");
  ShotPrefs prefs;
  prefs.prefs().setInworldVoice("Ben");
  ShotVoices voices(state != "loading");
  auto* picker = new VoicePicker(*voices.catalog, voices.source, prefs.prefs());
  // The paper owns the picker and is declared after voices and prefs, so the picker is destroyed
  // before the catalog and the store it uses.
  ShotPaper paper(picker, 640);
  if (state == "no-match") {
    picker->search()->setText("nobody by that name");
  } else if (state == "fetching") {
    // answerSamples is still false, so the request stays open.
    voices.catalog->preview("Cleo", voices.source);
  } else if (state == "playing") {
    // The sample arrives on the main queue, which is Qt's loop here.
    useQtMainQueue();
    // Set before the preview, because voiceSample answers during the preview call only when this
    // is true.
    voices.source.answerSamples = true;
    voices.catalog->preview("Cleo", voices.source);
    settle();
    // The shot fails rather than paint a picker that is not playing.
    if (voices.catalog->playing() != std::string("Cleo")) throw std::runtime_error("the sample did not start playing");
  } else if (state != "list" && state != "loading") {
    throw std::invalid_argument("--state takes loading, list, no-match, fetching or playing");
  }
  settle();
  return renderTall(paper, 640, scale);
}

QImage voicePageShot(double scale, const ShotOptions& o) {
  ShotPrefs prefs;
  Prefs& p = prefs.prefs();
  // Three words choose the vendor; any other word throws.
  const auto vendor = o.value("--vendor").value_or("natural");
  if (vendor == "natural")
    p.setVendor(Vendor::inworld);
  else if (vendor == "alternate")
    p.setVendor(Vendor::cartesia);
  else if (vendor == "on-device")
    p.setVendor(Vendor::onDevice);
  else
    throw std::invalid_argument("--vendor takes natural, alternate or on-device");
  // The developer switches are written straight into the store, in the same way as the other
  // settings.
  if (o.flag("--developer")) p.d->set(Prefs::kDeveloperFlag, true);
  if (o.flag("--debug-control")) p.d->set(Prefs::kDebugControlFlag, true);
  p.setInworldVoice("Ava");
  // Fixed sample settings, so every picture of the page shows the same voice and speed.
  p.setSpeed(1.25f);
  ShotVoices voices(true);
  ShotVoiceHost host(voices, o.flag("--signed-in"));
  auto* tab = new VoiceTab(host, p);
  settle();
  // The paper is declared after host and voices, so the tab is destroyed before what it refers to.
  ShotPaper paper(tab, 760);
  return renderTall(paper, 760, scale);
}

}  // namespace

// The voices and the host are on the heap, since the tab outlives this call; the release callback
// deletes the host first, then the voices it refers to.
QWidget* sampleVoicePage(Prefs& prefs) {
  auto* voices = new ShotVoices(true);
  auto* host = new ShotVoiceHost(*voices, true);
  auto* tab = new VoiceTab(*host, prefs);
  releaseWithChildren(tab, [voices, host] {
    delete host;
    delete voices;
  });
  return tab;
}

// Both entries take options, so their plain render is null.
std::vector<Shot> voiceShots() {
  return {
      {"voice-picker", "the natural voice picker", nullptr, {"--state"}, {}, pickerShot},
      {"voice-page",
       "the Voice page's content",
       nullptr,
       {"--vendor"},
       {"--developer", "--signed-in", "--debug-control"},
       voicePageShot},
  };
}

}  // namespace orvak::views::settings
