// The voice picker and the Voice page, offscreen, over a catalogue in virtual time and fakes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <fstream>

#include "app/audio/audio_graph.h"
#include "app/audio/earcon.h"
#include "app/prefs.h"
#include "app/settings_pages/voice_page_host.h"
#include "app/views/look/appearance.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/rows.h"
#include "app/views/settings/voice_picker.h"
#include "app/views/settings/voice_tab.h"
#include "app/voice_catalog/voice_catalog.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/capture_audio_device.h"
#include "tests/app/fake_voice_source.h"
#include "tests/app/tone_file.h"
#include "tests/support/temp_home.h"
#include "tests/views/look_test.h"

namespace orvak::views::settings {
namespace {

// A catalogue list of three voices, two in English and one in German, so the picker's first,
// English-only view holds two rows.
VoiceCatalogList smallList() {
  return {"Ava",
          {{"Ava", "Ava", "Warm and clear", "female", "american", {"en"}, false},
           {"Ben", "Ben", "Calm storyteller", "male", "british", {"en"}, false},
           {"Ulla", "Ulla", "Ruhig", "female", "", {"de"}, false}}};
}

// Each test gets its own directory for defaults and the voices file, and virtual time that only
// moves on drain(). It also gets an audio graph over a simulated capture device, and a fake source
// that answers list and sample requests when the test says so.
class VoiceWidgets : public test::LookTest {
 protected:
  void SetUp() override {
    look::setAppearance(look::Appearance::light);
    dir = test::freshDir("voicew");
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
  }
  // With withList, the list is written to voices.json before the catalogue is made, so it starts
  // with rows. Without it, the catalogue has nothing until it loads from the source.
  std::shared_ptr<VoiceCatalog> catalog(bool withList) {
    if (withList) {
      json::Json j = smallList();
      std::ofstream(dir / "voices.json") << j.dump();
    }
    return VoiceCatalog::make(dir / "voices.json", *graph);
  }

  // Posted work runs only when a test calls drain, so a test can look at the state between a
  // request and its answer.
  dispatch::VirtualTime vt;
  std::filesystem::path dir;
  std::unique_ptr<Prefs> prefs;
  // The graph's capture device records to a tape, and its string callback does nothing.
  std::shared_ptr<AudioGraph> graph =
      AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                       [](const std::string&) {});
  test::FakeVoiceSource source;
};

// The name a screen reader would announce for the widget, read through Qt's accessibility
// interface.
QString accessibleName(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// With no stored list the picker shows its loading state. Once the source answers and the posted
// work is drained, rows appear, limited to English voices.
TEST_F(VoiceWidgets, PickerWaitsForAListThenShowsRows) {
  auto cat = catalog(false);
  VoicePicker picker(*cat, source, *prefs);
  EXPECT_FALSE(picker.loading()->isHidden());
  EXPECT_TRUE(picker.listFrame()->isHidden());
  EXPECT_TRUE(picker.rows().empty());
  cat->load(source);
  source.answerList(0, smallList());
  vt.drain();
  EXPECT_TRUE(picker.loading()->isHidden());
  ASSERT_EQ(picker.rows().size(), 2u) << "English voices only at first";
  // A search that matches nothing leaves no rows and shows the no-match label instead.
  picker.search()->setText("nobody");
  EXPECT_TRUE(picker.rows().empty());
  ASSERT_NE(picker.noMatch(), nullptr);
  EXPECT_EQ(picker.noMatch()->text(), "No voices match.");
}

// Each row's select and preview buttons carry accessible names built from the voice, and the
// stored choice reports itself as checked.
TEST_F(VoiceWidgets, RowsNameTheirButtonsAndShowTheChoice) {
  prefs->setInworldVoice("Ava");
  auto cat = catalog(true);
  VoicePicker picker(*cat, source, *prefs);
  ASSERT_EQ(picker.rows().size(), 2u);
  const auto& ava = picker.rows()[0];
  EXPECT_EQ(accessibleName(ava.select), "Ava, Warm and clear");
  EXPECT_EQ(accessibleName(ava.preview), "Hear Ava");
  EXPECT_EQ(ava.preview->toolTip(), "Hear Ava");
  // Ava was stored before the picker was built, so her select button reports checked to assistive
  // technology.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(ava.select)->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(picker.rows()[1].select)->state().checked);

  // Choosing Ben moves the mark at once.
  picker.rows()[1].select->click();
  EXPECT_EQ(prefs->inworldVoice(), "Ben");
  EXPECT_FALSE(picker.rows()[0].select->selected());
  EXPECT_TRUE(picker.rows()[1].select->selected());

  // Ben's sample: loading, then playing, then stopped by its own button.
  picker.rows()[1].preview->click();
  // While the sample is being fetched, the preview button shows the ellipsis icon.
  EXPECT_EQ(picker.rows()[1].preview->icon(), "ellipsis");
  // A two-second mono 16-bit WAV tone at 22050 Hz serves as Ben's sample; playback starts only
  // after the drain.
  source.answerSample("Ben", test::toneFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 2.0));
  vt.drain();
  ASSERT_EQ(cat->playing(), std::string("Ben"));
  // While the sample plays, the icon and the accessible name turn to stop, for Ben's row only.
  EXPECT_EQ(picker.rows()[1].preview->icon(), "stop-solid");
  EXPECT_EQ(accessibleName(picker.rows()[1].preview), "Stop Ben");
  EXPECT_EQ(accessibleName(picker.rows()[0].preview), "Hear Ava");
  // Pressing the same button again stops the sample and brings back the play icon.
  picker.rows()[1].preview->click();
  EXPECT_EQ(picker.rows()[1].preview->icon(), "play-solid");
}

// Loading a sample, playing it and choosing a voice each rebuild the rows. After each rebuild the
// focus must land on the same button of the new row.
TEST_F(VoiceWidgets, SpaceOnARowsButtonKeepsTheFocusThereThroughTheRebuilds) {
  prefs->setInworldVoice("Ava");
  auto cat = catalog(true);
  VoicePicker picker(*cat, source, *prefs);
  picker.resize(640, 420);
  picker.show();
  // The picker must be shown and active for focus and key presses to reach its buttons.
  test::activate(picker);
  // Which button of which row holds the focus, as "preview Ben".
  auto focused = [&]() -> std::string {
    for (const auto& r : picker.rows()) {
      if (QApplication::focusWidget() == r.preview) return "preview " + r.id;
      if (QApplication::focusWidget() == r.select) return "select " + r.id;
    }
    return QApplication::focusWidget() == picker.search() ? "search" : "elsewhere";
  };
  // Focuses the named row's preview or select button and presses Space on it, as from the
  // keyboard.
  auto space = [&](const std::string& id, bool preview) {
    for (const auto& r : picker.rows()) {
      if (r.id != id) continue;
      QWidget* b = preview ? static_cast<QWidget*>(r.preview) : r.select;
      b->setFocus();
      QTest::keyClick(b, Qt::Key_Space);
    }
  };

  space("Ben", true);
  // Space on the preview starts loading Ben's sample, which is the first rebuild.
  EXPECT_EQ(cat->loadingPreview(), std::string("Ben"));
  EXPECT_EQ(focused(), "preview Ben") << "the sample loading rebuilt the rows";
  source.answerSample("Ben", test::toneFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 2.0));
  vt.drain();
  ASSERT_EQ(cat->playing(), std::string("Ben"));
  EXPECT_EQ(focused(), "preview Ben") << "the sample playing rebuilt them again";
  // Space goes to whatever holds the focus now, so it stops Ben only if the focus followed his row
  // through both rebuilds.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(cat->playing(), std::nullopt) << "the second Space stops the sample";
  // The button must take the Space, so none of it reaches the search field.
  EXPECT_EQ(picker.search()->text(), "") << "and types nothing into the search";
  EXPECT_EQ(focused(), "preview Ben");

  space("Ben", false);
  EXPECT_EQ(prefs->inworldVoice(), "Ben");
  EXPECT_EQ(focused(), "select Ben") << "choosing a voice redraws the rows";
  // Typing in the search rebuilds the rows under the field, which keeps the focus.
  picker.search()->setFocus();
  // Typing "av" narrows the two English voices to Ava alone.
  QTest::keyClicks(picker.search(), "av");
  EXPECT_EQ(focused(), "search");
  EXPECT_EQ(picker.rows().size(), 1u);
}

// A VoicePageHost whose read is a flag plus a notifier, with the account state and catalogue set
// by the test, so the Voice page runs without a read controller.
class FakeVoiceHost final : public VoicePageHost {
 public:
  explicit FakeVoiceHost(VoiceCatalog& catalog, VoiceSource& source) : catalog_(catalog), source_(source) {}
  // One recorded call to trigger, kept so a test can check what the page asked to read.
  struct Trigger {
    std::string source;
    double lag;
    ReadOptions opts;
    std::optional<std::string> text;
  };
  std::vector<Trigger> triggers;
  bool signedIn = true;
  std::vector<InworldEngine::Voice> natural{{"Ava", "Ava", "Warm and clear"}};

  // A read of its own, as the controller's: the trigger starts one (stopping one under way),
  // stopping or its end ends it, and each change is told.
  void trigger(const std::string& s, double lag, ReadOptions opts, std::optional<std::string> text) override {
    triggers.push_back({s, lag, opts, text});
    underWay = true;
    changes.notify();
  }
  bool reading() const override { return underWay; }
  void stopReading() override {
    ++stops;
    end();
  }
  // Ends the current read and notifies, as a read finishing on its own would; stopReading counts a
  // stop first and then does the same.
  void end() {
    underWay = false;
    changes.notify();
  }
  Observers<>::Subscription observeReading(std::function<void()> observer) override {
    return changes.subscribe(std::move(observer));
  }
  bool underWay = false;
  int stops = 0;
  Observers<> changes;
  // Only the "account" key exists, and only while signedIn. Signing out makes the inworld vendor
  // unreadable, while on-device stays readable.
  bool hasKey(std::string_view name) const override { return name == "account" && signedIn; }
  bool canRead(Vendor vendor) const override { return vendor == Vendor::onDevice || (vendor == Vendor::inworld && signedIn); }
  VoiceCatalog& catalog() override { return catalog_; }
  VoiceSource& voiceSource() override { return source_; }
  std::vector<OnDeviceEngine::VoiceChoice> onDeviceVoices() override { return {{"en-gb", "English (en-gb)"}}; }
  std::vector<InworldEngine::Voice> naturalVoices() override { return natural; }

 private:
  VoiceCatalog& catalog_;
  VoiceSource& source_;
};

// With inworld stored but unreachable, the page selects the on-device row and shows its menu,
// while the stored vendor stays as it was.
TEST_F(VoiceWidgets, OnAFreshHomeTheOnDeviceVoiceIsShownAndSaysWhy) {
  auto cat = catalog(false);
  FakeVoiceHost host(*cat, source);
  host.signedIn = false;  // no key, no account: the natural voice cannot be reached
  prefs->setVendor(Vendor::inworld);
  VoiceTab tab(host, *prefs);
  ASSERT_EQ(tab.vendorRows().size(), 2u);
  EXPECT_FALSE(tab.vendorRows()[0]->row().selected) << "Natural";
  EXPECT_FALSE(tab.vendorRows()[0]->isChecked());
  EXPECT_TRUE(tab.vendorRows()[1]->row().selected) << "On-device";
  EXPECT_EQ(tab.chooser(), VoicePageModel::Chooser::onDeviceMenu) << "no free voice field for a voice not used";
  ASSERT_NE(tab.voiceMenu(), nullptr);
  EXPECT_EQ(tab.voiceField(), nullptr);
  ASSERT_NE(tab.voiceRow(), nullptr);
  ASSERT_NE(tab.voiceRow()->caption(), nullptr);
  // The voice row's caption is the one the model gives for an inworld choice that cannot be used.
  EXPECT_EQ(tab.voiceRow()->caption()->text().toStdString(), VoicePageModel::standInCaption(Vendor::inworld));
  EXPECT_EQ(prefs->vendor(), Vendor::inworld) << "the choice itself is kept for when Natural is set up";
}

// Switching vendors swaps the chooser. The picker's list is loaded each time the picker is shown,
// but not on other setting changes.
TEST_F(VoiceWidgets, VoicePageChoosersAndLoads) {
  auto cat = catalog(true);
  FakeVoiceHost host(*cat, source);
  prefs->setVendor(Vendor::inworld);
  VoiceTab tab(host, *prefs);
  EXPECT_EQ(tab.chooser(), VoicePageModel::Chooser::picker);
  EXPECT_NE(tab.picker(), nullptr);
  EXPECT_EQ(source.lists.size(), 1u) << "showing the picker loads the list";
  ASSERT_EQ(tab.vendorRows().size(), 2u);

  tab.vendorRows()[1]->click();  // on-device
  EXPECT_EQ(prefs->vendor(), Vendor::onDevice);
  EXPECT_EQ(tab.chooser(), VoicePageModel::Chooser::onDeviceMenu);
  ASSERT_NE(tab.voiceMenu(), nullptr);
  // Item 0 is "Best installed" and stores an empty voice; item 1 is the host's en-gb voice.
  EXPECT_EQ(tab.voiceMenu()->itemText(0), "Best installed");
  tab.voiceMenu()->activated(1);
  EXPECT_EQ(prefs->onDeviceVoice(), "en-gb");
  tab.voiceMenu()->activated(0);
  EXPECT_EQ(prefs->onDeviceVoice(), "");

  // Changing prefs from outside rebuilds the page, and showing the picker again asks the source
  // for the list a second time.
  prefs->setVendor(Vendor::inworld);
  EXPECT_EQ(source.lists.size(), 2u) << "each showing loads once";
  // A new inworld voice keeps the picker shown, so no further list load happens.
  prefs->setInworldVoice("Ben");
  EXPECT_EQ(source.lists.size(), 2u) << "a new choice is not a new showing";
}

// A rebuilt Voice page deletes its picker later (the click that rebuilt it may be running in it),
// so the picker can outlive the catalogue and the settings it showed: it must not touch them then
// (the sanitizer build sees a use after free).
TEST_F(VoiceWidgets, APickerDeletedAfterItsCatalogueAndSettingsLeavesThemAlone) {
  auto cat = catalog(true);
  FakeVoiceHost host(*cat, source);
  prefs->setVendor(Vendor::inworld);
  auto tab = std::make_unique<VoiceTab>(host, *prefs);
  const QPointer<VoicePicker> picker = tab->picker();
  ASSERT_FALSE(picker.isNull());
  // Switching to on-device rebuilds the page without a picker, but the old picker is only queued
  // for deletion.
  prefs->setVendor(Vendor::onDevice);
  ASSERT_FALSE(picker.isNull()) << "the picker is deleted later, not while its page is rebuilt";

  // Page, catalogue and settings are all destroyed before the queued deletion runs, so the picker
  // goes last.
  tab.reset();
  cat.reset();
  prefs.reset();
  // Runs the pending deferred deletes, which destroys the picker and makes the QPointer read null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(picker.isNull());
}

// For each vendor in turn, Space on its row chooses it, and the rebuilt page gives the focus to
// that vendor's new row, now selected.
TEST_F(VoiceWidgets, SpaceOnASourceRowKeepsTheFocusOnThatRow) {
  auto cat = catalog(true);
  FakeVoiceHost host(*cat, source);
  prefs->setVendor(Vendor::inworld);
  VoiceTab tab(host, *prefs);
  tab.resize(640, 700);
  tab.show();
  test::activate(tab);
  // The order onDevice, inworld, onDevice makes each press change the vendor, so each press causes
  // a rebuild.
  for (const Vendor v : {Vendor::onDevice, Vendor::inworld, Vendor::onDevice}) {
    SCOPED_TRACE(std::string(rawValue(v)));
    VendorRowButton* row = nullptr;
    for (auto* b : tab.vendorRows()) {
      if (b->row().vendor == v) row = b;
    }
    ASSERT_NE(row, nullptr);
    // Lets the previous press's rebuild settle before the row is focused.
    QApplication::processEvents();  // the rows of the last rebuild come into view
    row->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), row);
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(prefs->vendor(), v);
    auto* now = dynamic_cast<VendorRowButton*>(QApplication::focusWidget());
    ASSERT_NE(now, nullptr) << "the focus left the source rows";
    EXPECT_EQ(now->row().vendor, v);
    EXPECT_TRUE(now->row().selected);
  }
}

// The speed strip marks only the stored speed among its values. The sample button reads the fixed
// sample text, using the earcon flag as it stands at the press.
TEST_F(VoiceWidgets, SpeedStripAndSample) {
  auto cat = catalog(true);
  FakeVoiceHost host(*cat, source);
  prefs->setSpeed(1.25f);
  VoiceTab tab(host, *prefs);
  auto selected = [&] {
    std::vector<float> out;
    for (auto* b : tab.speeds()) {
      if (b->selected()) out.push_back(b->value());
    }
    return out;
  };
  EXPECT_EQ(selected(), std::vector<float>{1.25f});
  tab.speeds()[0]->click();
  // The first button on the strip is 0.8.
  EXPECT_EQ(prefs->speed(), 0.8f);
  EXPECT_EQ(selected(), std::vector<float>{0.8f});
  prefs->setSpeed(1.1f);
  // 1.1 is not one of the strip's values, so no button is selected.
  EXPECT_TRUE(selected().empty());

  for (bool cue : {true, false}) {
    // Earcon::enabled is a global flag; it is set back to true after the loop, so later tests
    // start with the cue on.
    Earcon::enabled = cue;
    tab.sampleButton()->click();
    ASSERT_FALSE(host.triggers.empty());
    const auto& t = host.triggers.back();
    EXPECT_EQ(t.source, "test");
    // The sample reads with source "test" and lag -1, with the earcon following the flag, not
    // muted and not from the screen.
    EXPECT_EQ(t.lag, -1);
    EXPECT_EQ(t.opts.earcon, cue);
    EXPECT_FALSE(t.opts.mute);
    EXPECT_FALSE(t.opts.fromScreen);
    EXPECT_EQ(t.text, VoicePageModel::kSampleText);
    // Ends the read, so the next press starts a new sample instead of stopping this one.
    host.end();
  }
  Earcon::enabled = true;
}

// The sample button switches between play and stop according to whether a read the page started is
// under way.
TEST_F(VoiceWidgets, PlayASampleTurnsIntoItsStopWhileTheSamplePlays) {
  auto cat = catalog(true);
  FakeVoiceHost host(*cat, source);
  VoiceTab tab(host, *prefs);
  look::MarginButton& button = *tab.sampleButton();
  const auto label = [&] { return button.text().toStdString(); };
  EXPECT_EQ(label(), VoicePageModel::kPlaySample);

  button.click();
  EXPECT_EQ(host.triggers.size(), 1u);
  EXPECT_TRUE(tab.sampling());
  EXPECT_EQ(label(), VoicePageModel::kStopSample);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), VoicePageModel::kStopSample) << "a screen reader hears the stop";

  button.click();  // the second press stops, and plays nothing again
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.triggers.size(), 1u);
  EXPECT_FALSE(tab.sampling());
  EXPECT_EQ(label(), VoicePageModel::kPlaySample);

  // A sample that ends by itself gives the button back too.
  button.click();
  ASSERT_EQ(label(), VoicePageModel::kStopSample);
  // Ending the read on the host side returns the label to play.
  host.end();
  EXPECT_EQ(label(), VoicePageModel::kPlaySample);
  button.click();
  EXPECT_EQ(host.triggers.size(), 3u) << "then a press plays it again";

  // A read the page did not start (the hotkey's) leaves the button a play button.
  host.end();
  // The earlier read is ended first; then a read from another source must not turn the button into
  // a stop.
  host.trigger("hotkey", 0, {}, std::nullopt);
  EXPECT_EQ(label(), VoicePageModel::kPlaySample);
}

}  // namespace
}  // namespace orvak::views::settings
