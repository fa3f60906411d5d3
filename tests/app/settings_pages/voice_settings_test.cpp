// The voice picker's filters, accents, tags and icons, and the Voice page's rows, chooser and
// speed strip.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>

#include "app/settings_pages/voice_page_model.h"
#include "app/settings_pages/voice_picker_model.h"

using namespace orvak;
using namespace orvak::VoicePickerModel;

namespace {

// Eight voices chosen to exercise the filters: mixed-case and empty genders, empty and two-word
// accents, several languages per voice, and one unknown language code. Descriptions default to "A
// voice".
VoiceCatalogList fixture() {
  auto v = [](std::string id, std::string gender, std::string accent, std::vector<std::string> langs,
              std::string description = "A voice") {
    // The id is passed for both of the first two fields, so each voice shows its id.
    return VoiceCatalogItem{id, id, description, gender, accent, langs, false};
  };
  return {"Ava",
          {v("Ava", "female", "american", {"en"}, "Warm and clear"), v("Ben", "male", "british", {"en"}),
           v("Cleo", "Female", "scottish highland", {"en"}), v("Dan", "", "", {"en"}),
           v("Eli", "male", "irish", {"en", "de"}), v("Hans", "male", "german", {"de"}),
           v("Marie", "female", "", {"fr", "en-CA"}), v("Zed", "male", "", {"xx"})}};
}

// Keeps the order of the voices, so every comparison below checks order as well as membership.
std::vector<std::string> ids(const std::vector<VoiceCatalogItem>& voices) {
  std::vector<std::string> out;
  for (const auto& v : voices) out.push_back(v.id);
  return out;
}

// Sets ICU's default locale to en_US for each test and puts the previous one back in `TearDown`,
// so the English names expected below do not depend on the machine and no other test sees the
// change.
class PickerModel : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    // The locale is saved before it is replaced; the error status from either call is not checked.
    saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
  }
  icu::Locale saved;
};

// `Filters` holds search text, gender, accent and whether other languages are shown. By default
// Marie is hidden although "en-CA" is among her languages. "women" matches only the exact
// "female", so Cleo's "Female" is left out. Search matches an accent in another case and a
// description.
TEST_F(PickerModel, FiltersTable) {
  struct Case {
    const char* what;
    Filters filters;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases{
      {"initial: English only", {}, {"Ava", "Ben", "Cleo", "Dan", "Eli"}},
      {"other languages",
       {"", kAnyone, kAnyAccent, true},
       {"Ava", "Ben", "Cleo", "Dan", "Eli", "Hans", "Marie", "Zed"}},
      {"accent only matches, other case", {"BRITISH", kAnyone, kAnyAccent, false}, {"Ben"}},
      {"description matches", {"warm", kAnyone, kAnyAccent, false}, {"Ava"}},
      {"women: exactly female", {"", kWomen, kAnyAccent, false}, {"Ava"}},
      {"men", {"", kMen, kAnyAccent, true}, {"Ben", "Eli", "Hans", "Zed"}},
      {"accent menu entry", {"", kAnyone, "Scottish Highland", false}, {"Cleo"}},
      {"nothing matches", {"nobody", kAnyone, kAnyAccent, true}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(items(fixture(), c.filters)), c.shown) << c.what;
}

// Accents come from the English-speaking voices only: Hans's "german" is absent. Empty accents are
// dropped, duplicates collapse, and the list is sorted with each word capitalised.
TEST_F(PickerModel, AccentsAreEnglishDistinctSortedCapitalised) {
  auto list = fixture();
  // A copy of Ben adds a second "british" voice, which must still appear once.
  list.voices.push_back(list.voices[1]);  // a second british voice
  EXPECT_EQ(accents(list), (std::vector<std::string>{"American", "British", "Irish", "Scottish Highland"}));
}

// American or missing accents get no tag. Other accents get the capitalised accent, Marie gets her
// first language's English name, and an unknown code stays as the code.
TEST_F(PickerModel, Tags) {
  const auto list = fixture();
  auto tagOf = [&](const std::string& id) {
    for (const auto& v : list.voices) {
      if (v.id == id) return tag(v);
    }
    // An unknown id yields "missing" instead of nullopt, so a misspelt id cannot pass as an
    // untagged voice.
    return std::optional<std::string>("missing");
  };
  EXPECT_EQ(tagOf("Ava"), std::nullopt) << "american";
  EXPECT_EQ(tagOf("Dan"), std::nullopt) << "no accent";
  EXPECT_EQ(tagOf("Ben"), "British");
  EXPECT_EQ(tagOf("Eli"), "Irish") << "speaks English among others";
  EXPECT_EQ(tagOf("Hans"), "German");
  EXPECT_EQ(tagOf("Marie"), "French");
  EXPECT_EQ(tagOf("Zed"), "xx") << "a code without a name";
}

// Stop shows when the second argument names the voice, an ellipsis when only the third does, and
// play when neither does.
TEST_F(PickerModel, PreviewIcon) {
  EXPECT_EQ(previewIcon("Ava", "Ava", std::nullopt), "stop-solid");
  EXPECT_EQ(previewIcon("Ava", "Ben", "Ava"), "ellipsis");
  EXPECT_EQ(previewIcon("Ava", std::nullopt, "Ben"), "play-solid");
}

// Without developer mode there are two rows with plain titles. In developer mode a third vendor
// appears and titles name the service. An unset natural vendor reads "Not set up on this computer
// yet" while staying selected.
TEST(VoicePage, VendorRowsAndChooser) {
  using namespace VoicePageModel;
  auto keys = [](std::initializer_list<std::string_view> stored) {
    std::vector<std::string_view> s(stored);
    // The predicate copies the views, which point at string literals that outlive it.
    return [s](std::string_view name) { return std::find(s.begin(), s.end(), name) != s.end(); };
  };
  const auto plain = vendorRows(false, Vendor::inworld, keys({}));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], (VendorRow{Vendor::inworld, "Natural", "Not set up on this computer yet", true}));
  EXPECT_EQ(plain[1], (VendorRow{Vendor::onDevice, "On-device", "Runs on this computer. Works offline.", false}));

  const auto dev = vendorRows(true, Vendor::onDevice, keys({"inworld"}));
  ASSERT_EQ(dev.size(), 3u);
  EXPECT_EQ(dev[0].title, "Natural · Inworld TTS-2 Flash");
  EXPECT_EQ(dev[0].subtitle, "Our most lifelike voice. Streams over the internet.");
  EXPECT_EQ(dev[1], (VendorRow{Vendor::cartesia, "Natural (alternate) · Cartesia Sonic",
                               "Needs a key (Settings → Keys)", false}));
  EXPECT_TRUE(dev[2].selected);

  // Each `ChooserInputs` aggregate is paired with the chooser it must give. The three-line
  // comments mark the cases where flags compete.
  struct Case {
    ChooserInputs in;
    Chooser want;
  };
  const std::vector<Case> cases{
      {{Vendor::inworld, false, false, true, false, false}, Chooser::picker},
      {{Vendor::inworld, false, false, false, false, false}, Chooser::naturalMenu},
      {{Vendor::inworld, false, false, false, false, true}, Chooser::naturalField},
      {{Vendor::inworld, true, false, true, true, false}, Chooser::naturalMenu},    // developer wins
      {{Vendor::inworld, false, true, false, true, false}, Chooser::picker},        // debugControl and a list
      {{Vendor::inworld, false, true, false, false, false}, Chooser::naturalMenu},  // debugControl, no list
      {{Vendor::cartesia, true, false, true, true, false}, Chooser::voiceIdField},
      {{Vendor::onDevice, false, false, true, true, false}, Chooser::onDeviceMenu},
  };
  // The cases have no names, so the index identifies a failing one.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(chooser(cases[i].in), cases[i].want) << "case " << i;
}

// `readingVendor` keeps the chosen vendor when it can be read and otherwise falls back to
// on-device. On-device is always readable here.
TEST(VoicePage, ThePageShowsTheVoiceReadsWillUse) {
  using namespace VoicePageModel;
  struct Case {
    Vendor chosen;
    bool reachable;  // a key stored or the account's voice proxy
    Vendor shown;
  };
  const Case cases[] = {
      {Vendor::inworld, false, Vendor::onDevice},  // a fresh home: no key, not signed in
      {Vendor::inworld, true, Vendor::inworld},
      {Vendor::cartesia, false, Vendor::onDevice},
      {Vendor::cartesia, true, Vendor::cartesia},
      {Vendor::onDevice, false, Vendor::onDevice},
  };
  for (const auto& c : cases) {
    // On-device counts as readable in every case. The other vendors count only when the case marks
    // them reachable.
    const auto canRead = [&](Vendor v) { return v == Vendor::onDevice || c.reachable; };
    EXPECT_EQ(readingVendor(c.chosen, canRead), c.shown) << rawValue(c.chosen) << (c.reachable ? " reachable" : "");
  }
  EXPECT_EQ(standInCaption(Vendor::inworld), "Natural isn't set up on this computer yet, so reads use this voice.");
}

TEST(VoicePage, SpeedStrip) {
  using namespace VoicePageModel;
  std::vector<std::string> labels;
  for (const auto& b : speedStrip(1.0f)) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"0.8×", "1×", "1.25×", "1.5×", "1.75×", "2×"}));
  auto selected = [](float speed) {
    std::vector<float> out;
    for (const auto& b : speedStrip(speed)) {
      if (b.selected) out.push_back(b.value);
    }
    return out;
  };
  EXPECT_EQ(selected(1.25f), std::vector<float>{1.25f});
  EXPECT_EQ(selected(1.1f), std::vector<float>{});
}

}  // namespace
