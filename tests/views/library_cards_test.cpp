// The saved and heard cards and the Highlights page, offscreen, over the real models and the sample
// library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "app/views/library/highlights_stream.h"
#include "app/views/shots/library_shots.h"

using namespace orvak;
using namespace orvak::views::library;

namespace {

// The card of one item inside a shown stream.
SavedCard* cardOf(HighlightsStream& stream, std::int64_t id) {
  // Only the cards the stream has made so far are walked. A row not yet built, such as one far
  // below the view, therefore yields nullptr just as an absent item does, which is why callers
  // assert on the result.
  for (auto* c : stream.cards()) {
    if (c->item().id == id) return c;
  }
  return nullptr;
}

// `count` passages from the library's now back, `spacing` seconds apart; every `noteEvery`th one
// (counting from the first) carries a note, none when 0.
void insertPassages(SampleLibrary& lib, int count, double spacing, int noteEvery = 0) {
  // Item i is dated spacing*i seconds before kNow, so i = 0 is the newest. With 48 items 7200
  // seconds apart they span 47*2 = 94 hours, about four days.
  for (int i = 0; i < count; ++i) {
    ResearchItem item;
    item.ts = Date{SampleLibrary::kNow - spacing * i};
    item.quote = "Passage " + std::to_string(i);
    // With noteEvery 3, items 0, 3, 6, … get a note, which is 16 of 48. A noteEvery of 0 skips the
    // modulo entirely.
    if (noteEvery > 0 && i % noteEvery == 0) item.note = "Note " + std::to_string(i);
    item.app = "Firefox";
    item.url = "https://example.org/" + std::to_string(i);
    lib.store->insert(item);
  }
  // The store is written directly, so the library model has to reload before it sees the new rows.
  lib.ctx.lib->reload();
}

// A long stream's window: shorter than its rows.
void showStream(HighlightsStream& stream) {
  // The window is 700 pixels high against dozens of rows, so part of the column stays below the
  // view.
  stream.resize(1000, 700);
  stream.show();
  QApplication::processEvents();
}

QStringList menuLabels(QMenu* menu) {
  QStringList out;
  // Separators become "-" so the expected lists pin down where the separator falls among the
  // actions.
  for (auto* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
  return out;
}

// Each test gets a fresh sample library. show() runs the event loop once so that layout and
// visibility have settled before any checks.
class CardsTest : public ::testing::Test {
 protected:
  void show(QWidget& w) {
    w.resize(1000, 900);
    w.show();
    QApplication::processEvents();
  }
  SampleLibrary lib;
};

TEST_F(CardsTest, AddingANoteInPlaceStoresItAndTheHighlightBecomesANote) {
  HighlightsStream stream(lib.ctx);
  show(stream);
  const auto item = lib.item("A reader remembers");
  SavedCard* card = cardOf(stream, item.id);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->hasBand());
  EXPECT_EQ(card->yourWords()->isVisible(), false);

  card->startEdit();
  ASSERT_NE(card->editor(), nullptr);
  EXPECT_TRUE(card->editor()->isVisible());
  EXPECT_EQ(stream.window()->focusWidget(), card->editor()) << "the editor takes the focus";
  EXPECT_EQ(card->editor()->toPlainText(), "") << "no note yet: an empty draft";
  // Return saves the draft: afterwards the notes model reports no edit in progress and the store
  // holds the typed text.
  QTest::keyClicks(card->editor(), "Worth a second read");
  QTest::keyClick(card->editor(), Qt::Key_Return);

  EXPECT_EQ(lib.ctx.notes->editing(), std::nullopt);
  const auto stored = lib.store->item(item.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->item.note, "Worth a second read");
  // The card is looked up again after the save, so the test does not rely on the earlier pointer
  // after the model changed.
  card = cardOf(stream, item.id);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->hasBand()) << "a highlight with a note is a note: no band";
  EXPECT_TRUE(card->yourWords()->isVisible());
  EXPECT_EQ(card->yourWords()->accessibleName(), "You said: Worth a second read");
  // The sample's two noted items plus this one make 3 with your words, out of 7 saved.
  EXPECT_EQ(stream.head()->sub(), "7 saved \u00B7 3 with your words") << "the stream follows the notes model's save";
}

TEST_F(CardsTest, ANoteOfSpacesIsStoredEmptyAndEscapeKeepsTheStoredNote) {
  HighlightsStream stream(lib.ctx);
  show(stream);
  const auto noted = lib.item("Most teams");
  SavedCard* card = cardOf(stream, noted.id);
  ASSERT_NE(card, nullptr);

  // Escape: the stored note stays whatever was typed.
  card->startEdit();
  // The item "Most teams" must carry a note in the sample, since its note is dereferenced here.
  EXPECT_EQ(card->editor()->toPlainText().toStdString(), *noted.item.note) << "the draft starts as the note";
  QTest::keyClicks(card->editor(), " and more");
  // Escape ends the edit without writing, so " and more" never reaches the store.
  QTest::keyClick(card->editor(), Qt::Key_Escape);
  EXPECT_EQ(lib.ctx.notes->editing(), std::nullopt);
  EXPECT_FALSE(card->editor()->isVisible());
  EXPECT_EQ(lib.store->item(noted.id)->item.note, noted.item.note);

  // Spaces: stored as no words, and the block goes.
  card->startEdit();
  // save() is called directly. value_or("") then treats an absent note and an empty one alike.
  card->editor()->setPlainText("   ");
  card->save();
  card = cardOf(stream, noted.id);
  EXPECT_EQ(lib.store->item(noted.id)->item.note.value_or(""), "");
  EXPECT_FALSE(card->yourWords()->isVisible());
  // With no words left, the note button's label goes back to "Add note".
  EXPECT_EQ(panes::noteButton(card->item()), "Add note");
}

TEST_F(CardsTest, OneCardEditsAtATimeAndHoverButtonsGiveWayToTheEditor) {
  HighlightsStream stream(lib.ctx);
  show(stream);
  SavedCard* first = cardOf(stream, lib.item("Most teams").id);
  SavedCard* second = cardOf(stream, lib.item("Pricing is not").id);
  first->setHover(true);
  EXPECT_TRUE(first->hoverButtons()->isVisible());
  first->startEdit();
  EXPECT_FALSE(first->hoverButtons()->isVisible()) << "no hover buttons while editing, even under the pointer";
  first->editor()->setPlainText("typed but not saved");

  // Starting a second edit ends the first one and drops its unsaved draft, so only one card edits
  // at a time.
  second->startEdit();
  EXPECT_FALSE(first->editing());
  EXPECT_FALSE(first->editor()->isVisible());
  EXPECT_TRUE(second->editing());
  EXPECT_EQ(lib.store->item(first->item().id)->item.note, lib.item("Most teams").item.note)
      << "the first edit ended unsaved";
  // The first card's hover state was never cleared, so its buttons come back once its editor
  // closes.
  EXPECT_TRUE(first->hoverButtons()->isVisible()) << "the pointer is still over it";
}

TEST_F(CardsTest, HoverButtonsFadeOutWhenThePointerLeaves) {
  SavedCard card(lib.ctx, lib.item("A reader remembers"), std::nullopt, true);
  show(card);
  card.setHover(true);
  // QTRY_VERIFY runs the event loop until the condition holds or it times out.
  QTRY_VERIFY(card.hoverButtons()->graphicsEffect() == nullptr);  // the fade in has ended
  card.setHover(false);
  EXPECT_TRUE(card.hoverButtons()->isVisible()) << "still there while they fade";
  // The earlier check shows that hiding waits for the fade-out to finish.
  QTRY_VERIFY(!card.hoverButtons()->isVisible());
}

TEST_F(CardsTest, AnEditStartedBeforeTheCardIsShownLeavesNoHoverButtons) {
  SavedCard card(lib.ctx, lib.item("A reader remembers"), std::nullopt, true);
  // Hover and edit are both set before the card is first shown, and show() must still leave the
  // hover buttons hidden.
  card.setHover(true);
  card.startEdit();
  show(card);
  EXPECT_TRUE(card.editor()->isVisible());
  EXPECT_FALSE(card.hoverButtons()->isVisible());
}

// The pieces whose texts of two sizes share a first baseline: the pane's title and subtitle, a
// cited card's number and its quote or excerpt.
TEST_F(CardsTest, NumbersAndSubtitlesStandOnTheBaselineOfTheTextBesideThem) {
  // The first label whose text equals or contains the wanted text is returned, so a fragment such
  // as "Pricing is not" finds the full quote label.
  const auto labelOf = [](QWidget& root, const QString& text) -> QLabel* {
    for (auto* l : root.findChildren<QLabel*>()) {
      if (l->text() == text || l->text().contains(text)) return l;
    }
    return nullptr;
  };
  // This is the label's top mapped into root coordinates plus firstBaseline(l), so labels with
  // different parents compare in one frame.
  const auto baseline = [](QWidget& root, QLabel* l) { return l->mapTo(&root, QPoint(0, 0)).y() + firstBaseline(l); };
  PageHead head("Highlights", "7 saved \u00B7 3 with your words");
  SavedCard card(lib.ctx, lib.item("Pricing is not"), 12, false);
  PageHit hit;
  hit.title = "Why we forget";
  hit.url = "https://longread.example/forget";
  hit.last = Date{SampleLibrary::kNow};
  hit.excerpt = "Memory is less a library than a river.";
  HeardCard heard(lib.ctx, hit, 3);
  // The leader is the larger text; the follower must stand on the leader's first baseline to
  // within one pixel.
  struct Case {
    QWidget* root;
    QString leader, follower;
  };
  for (const Case& c : {Case{&head, "Highlights", "7 saved \u00B7 3 with your words"},
                        Case{&card, "Pricing is not", "12"}, Case{&heard, "Memory is less", "3"}}) {
    show(*c.root);
    QLabel* leader = labelOf(*c.root, c.leader);
    QLabel* follower = labelOf(*c.root, c.follower);
    ASSERT_NE(leader, nullptr) << c.leader.toStdString();
    ASSERT_NE(follower, nullptr) << c.follower.toStdString();
    EXPECT_NEAR(baseline(*c.root, follower), baseline(*c.root, leader), 1.0) << c.follower.toStdString();
  }
}

TEST_F(CardsTest, CardPartsFollowTheItem) {
  // An empty quote still has its number, note block and source row.
  auto* noQuote = new SavedCard(lib.ctx, lib.item("Idea:"), 4, false);
  std::unique_ptr<QWidget> holder(noQuote);
  show(*noQuote);
  EXPECT_FALSE(noQuote->quoteLabel()->isVisible());
  EXPECT_TRUE(noQuote->yourWords()->isVisible());
  EXPECT_TRUE(noQuote->titleLine()->isVisible());
  EXPECT_FALSE(noQuote->openButton()->isVisible()) << "neither address nor application";
  // The item has a note, so the first entry reads "Edit Note". The next card has no note but has
  // an application, so it shows "Add Note" and gains "Open at Quote".
  EXPECT_EQ(menuLabels(noQuote->makeMenu(noQuote)), (QStringList{"Edit Note", "Copy", "Show Page", "-", "Delete"}));

  SavedCard withApp(lib.ctx, lib.item("A reader remembers"), std::nullopt, true);
  show(withApp);
  EXPECT_EQ(withApp.openButton()->text(), "Open Evince");
  EXPECT_EQ(menuLabels(withApp.makeMenu(&withApp)),
            (QStringList{"Add Note", "Copy", "Open at Quote", "Show Page", "-", "Delete"}));
  // The expected time is built with the same dates::timeOnly call in the sample's zone, so the
  // check does not depend on the clock format.
  EXPECT_EQ(withApp.titleLine()->line().toStdString(),
            "\u00B7 Evince \u00B7 " + dates::timeOnly(withApp.item().item.ts, SampleLibrary::zone()));
}

TEST_F(CardsTest, MenuDeleteGoesOnTheUndoHistoryAndShowPageSelects) {
  HighlightsStream stream(lib.ctx);
  show(stream);
  const auto item = lib.item("Sleep is when");
  // "Show Page" selects the item's document key in the notes model.
  QMenu* menu = cardOf(stream, item.id)->makeMenu(&stream);
  for (auto* a : menu->actions()) {
    if (a->text() == "Show Page") a->trigger();
  }
  EXPECT_EQ(lib.ctx.notes->selected(), item.docKey);
  menu = cardOf(stream, item.id)->makeMenu(&stream);
  for (auto* a : menu->actions()) {
    if (a->text() == "Delete") a->trigger();
  }
  // processEvents lets the stream react to the deletion before its cards and the store are
  // checked.
  QApplication::processEvents();
  EXPECT_FALSE(lib.store->item(item.id));
  EXPECT_EQ(cardOf(stream, item.id), nullptr);
  // The menu's delete adds exactly one named entry to the undo history, and undoing it restores
  // the stored item.
  EXPECT_EQ(lib.undo->names(), std::vector<std::string>{"Delete Highlight"});
  lib.undo->undo();
  EXPECT_TRUE(lib.store->item(item.id));
}

TEST_F(CardsTest, ChipsFilterAndTheEmptyStatesDiffer) {
  HighlightsStream stream(lib.ctx);
  show(stream);
  // The sample's newest items fall on kNow's day, so the first heading is TODAY; the first chip
  // starts on.
  ASSERT_EQ(stream.chips().size(), 3u);
  EXPECT_TRUE(stream.chips()[0]->on());
  EXPECT_EQ(stream.headings().front(), "TODAY");
  // The second chip sets the words filter, and the sample's two noted items leave two cards.
  QTest::mouseClick(stream.chips()[1], Qt::LeftButton);
  EXPECT_EQ(lib.ctx.lib->filter(), LibraryModel::Filter::words);
  EXPECT_TRUE(stream.chips()[1]->on());
  EXPECT_FALSE(stream.chips()[0]->on());
  EXPECT_EQ(stream.cards().size(), 2u);

  // Nothing passes: head and chips, no day, no empty state.
  for (const auto& s : lib.store->recentItems(100)) lib.store->updateNote(s.id, std::nullopt);
  lib.ctx.lib->reload();
  EXPECT_TRUE(stream.cards().empty());
  EXPECT_TRUE(stream.headings().isEmpty());
  // A filter with no matches keeps the empty state hidden and the head still counts 7 saved; this
  // differs from an empty library, as EmptyLibraryTest shows.
  EXPECT_FALSE(stream.emptyState()->isVisible());
  EXPECT_EQ(stream.head()->sub(), "7 saved \u00B7 0 with your words");
}

TEST(LongStreamTest, CardsAreMadeAsTheyComeIntoViewAndKeptAcrossReloads) {
  // Built with false, the library starts without the sample items, so only the inserted passages
  // are listed.
  SampleLibrary lib(false);
  insertPassages(lib, 80, 600);
  HighlightsStream stream(lib.ctx);
  showStream(stream);
  const auto made = stream.cards().size();
  EXPECT_GT(made, 0u);
  EXPECT_LT(made, 80u) << "rows far below the view wait for it";
  SavedCard* first = stream.cards().front();

  // The first jump can make cards that grow the column and move the maximum, so a second jump
  // reaches the real end.
  stream.verticalScrollBar()->setValue(stream.verticalScrollBar()->maximum());
  QApplication::processEvents();
  stream.verticalScrollBar()->setValue(stream.verticalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_FALSE(stream.cards().empty());
  EXPECT_EQ(stream.cards().back()->item().item.quote, "Passage 79") << "the last row is made once scrolled to";

  // A save through the notes model reloads the stream. The front card stays the same widget and
  // now shows the note.
  lib.ctx.notes->saveNote(first->item(), "mine");
  ASSERT_FALSE(stream.cards().empty());
  EXPECT_EQ(stream.cards().front(), first) << "a reload keeps the card of a row";
  EXPECT_EQ(first->item().item.note, "mine");
}

// While the rows and their days stay as they were, a reload redraws the changed cards in place and
// keeps the column (the heading labels are the same widgets); otherwise it lays the column out
// again. Either way the stream then shows what a stream built afresh shows.
TEST(LongStreamTest, AReloadShowsWhatAFreshStreamShows) {
  using Items = std::vector<StoredItem>;
  // columnKept is true only where the rows and their days are unchanged; those are the cases where
  // the heading widgets must survive.
  struct Case {
    const char* name;
    std::function<void(SampleLibrary&, const Items&)> change;
    bool columnKept;
  };
  const Case cases[] = {
      {"a note edited at the top", [](SampleLibrary& lib, const Items& items) { lib.ctx.notes->saveNote(items.front(), "mine"); },
       true},
      {"a note edited on a row far below the view",
       [](SampleLibrary& lib, const Items& items) { lib.ctx.notes->saveNote(items.back(), "mine"); }, true},
      {"a reload with nothing changed", [](SampleLibrary& lib, const Items&) { lib.ctx.lib->reload(); }, true},
      {"the day turned, then a note edited",
       [](SampleLibrary& lib, const Items& items) {
         // Moving the wall clock one day (86400 s) on renames the day headings, so the column is
         // laid out again.
         lib.time().setWallMillis(static_cast<std::int64_t>((SampleLibrary::kNow + 86400) * 1000));
         lib.ctx.notes->saveNote(items.front(), "mine");
       },
       false},
      {"a note emptied while only items with words are shown",
       [](SampleLibrary& lib, const Items& items) {
         // Under the words filter, emptying the top note drops that row.
         lib.ctx.lib->setFilter(LibraryModel::Filter::words);
         lib.ctx.notes->saveNote(items.front(), "");
       },
       false},
      {"an item deleted", [](SampleLibrary& lib, const Items& items) { lib.ctx.notes->remove(items[2], lib.undo); },
       false},
      {"an item saved",
       [](SampleLibrary& lib, const Items&) {
         ResearchItem item;
         item.ts = Date{SampleLibrary::kNow + 60};
         item.quote = "Newest passage";
         item.app = "Firefox";
         lib.store->insert(item);
         // The new item is dated 60 seconds after kNow, so it becomes the first row. The notes
         // model reloads because the store was written directly.
         lib.ctx.notes->reload();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleLibrary lib(false);
    // Four days of items, two hours apart, every third with a note.
    insertPassages(lib, 48, 7200, 3);
    HighlightsStream stream(lib.ctx);
    showStream(stream);
    // Each case starts with rows still unmade below the view, so changes far down are also
    // covered.
    ASSERT_LT(stream.cards().size(), stream.rows().size()) << "some rows wait below the view";
    // A QPointer goes null when its label is destroyed, which lets the later check tell kept
    // labels from rebuilt ones.
    const std::vector<QPointer<Text>> labels(stream.headingLabels().begin(), stream.headingLabels().end());

    // The lambdas take front() as the top row and back() as a row far below the view.
    c.change(lib, lib.store->recentItems(1000));
    QApplication::processEvents();

    // A stream built afresh over the changed library is the reference for headings, rows and each
    // made card.
    HighlightsStream fresh(lib.ctx);
    showStream(fresh);
    EXPECT_EQ(stream.headings().join(", ").toStdString(), fresh.headings().join(", ").toStdString());
    EXPECT_EQ(stream.rows(), fresh.rows());
    for (auto* card : stream.cards()) {
      const auto rows = stream.rows();
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const StoredItem& s) { return s.id == card->item().id; });
      ASSERT_NE(row, rows.end());
      EXPECT_EQ(card->item(), *row) << "the card shows what its row holds";
    }
    // kept holds only when the label counts match and each old pointer is alive and is the same
    // widget as now.
    const bool kept = std::equal(labels.begin(), labels.end(), stream.headingLabels().begin(),
                                 stream.headingLabels().end(),
                                 [](const QPointer<Text>& before, Text* now) { return before && before == now; });
    EXPECT_EQ(kept, c.columnKept) << "the heading labels kept (redrawn in place) or made anew";
  }
}

TEST(EmptyLibraryTest, TheEmptyStateNamesTheHotkey) {
  SampleLibrary lib(false);
  // Changing the hotkey preference rewrites the empty text in place: Right Alt first, then Right
  // Shift.
  lib.prefs->setHotkeyCode(platform::kRightAlt);
  HighlightsStream stream(lib.ctx);
  stream.resize(1000, 600);
  stream.show();
  QApplication::processEvents();
  EXPECT_TRUE(stream.emptyState()->isVisible());
  EXPECT_EQ(stream.head()->sub(), "");
  EXPECT_TRUE(stream.emptyText()->text().contains("hold Right Alt and say"));
  // The text wraps within 480 pixels and is at least as tall as heightForWidth needs for that
  // width.
  EXPECT_LE(stream.emptyText()->width(), 480);
  EXPECT_GE(stream.emptyText()->height(), stream.emptyText()->heightForWidth(stream.emptyText()->width()))
      << "wrapped onto every line it needs";
  lib.prefs->setHotkeyCode(platform::kRightShift);
  EXPECT_TRUE(stream.emptyText()->text().contains("hold Right Shift and say"));
}

}  // namespace
