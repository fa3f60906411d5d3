// Search results, the answer card, the Documents page and the toast, offscreen, over the real
// models and the sample library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QUndoStack>
#include <QtTest/QTest>

#include "app/views/desktop/qt_desktop.h"
#include "app/views/library/documents_pane.h"
#include "app/views/shots/library_shots.h"
#include "app/views/library/search_answer.h"
#include "tests/app/library/library_fakes.h"
#include "tests/views/look_test.h"

using namespace orvak;
using namespace orvak::views::library;
using LM = LibraryModel;

namespace {

using test::show;

TEST(SearchResultsTest, CountsReuseCardsAndAskAboutTheWholeLibrary) {
  auto service = std::make_shared<test::HeldService>();
  SampleLibrary lib(true, {}, service);
  lib.ctx.notes->setQuery("pricing");
  // The pane is built after the query is set, so its first fill already reflects "pricing".
  SearchResults pane(lib.ctx);
  show(pane);
  const auto hits = lib.ctx.notes->results().size();
  ASSERT_GE(hits, 2u);
  EXPECT_EQ(pane.countLine()->text().toStdString(), panes::countLine(hits, "pricing", false));
  ASSERT_EQ(pane.cards().size(), hits);
  // The last card is remembered to see whether narrowing the query keeps the same widget for an
  // item that stays listed.
  SavedCard* kept = pane.cards().back();
  const auto keptId = kept->item().id;

  lib.ctx.notes->setQuery("pricing is");
  ASSERT_FALSE(pane.cards().empty());
  bool reused = false;
  for (auto* c : pane.cards()) reused = reused || (c == kept && c->item().id == keptId);
  // The check also passes when fewer items match, since then the kept card may rightly be gone.
  EXPECT_TRUE(reused || lib.ctx.notes->results().size() < hits) << "a card still listed is the same widget";

  lib.ctx.notes->setQuery("zebra");
  EXPECT_TRUE(pane.cards().empty());
  EXPECT_EQ(pane.countLine()->text(), "No saved words match \u201Czebra\u201D.");
  // With no matches the pane offers to ask the whole library the query instead, quoted with curly
  // marks.
  EXPECT_EQ(pane.askButton()->text(), "Ask Orvak: \u201Czebra\u201D");
  QTest::mouseClick(pane.askButton(), Qt::LeftButton);
  // HeldService records each ask with its reply callback and answers only when the test calls that
  // callback.
  ASSERT_EQ(service->asks.size(), 1u);
  EXPECT_EQ(service->asks[0].first.question, "zebra");
}

TEST(AskResultTest, FollowsTheQuestionFromAskingToAnswerAndFailure) {
  auto service = std::make_shared<test::HeldService>();
  SampleLibrary lib(true, {}, service);
  int focused = 0;
  std::string queryWhenFocused = "unset";
  // The focus callback records the query at the moment it runs, to prove the bar was emptied
  // before focus moved there.
  AskResult pane(lib.ctx, [&] {
    ++focused;
    queryWhenFocused = lib.ctx.notes->query();
  });
  show(pane);
  lib.ctx.notes->setQuery("what about pricing");
  lib.ctx.lib->askLibrary("what about pricing", std::nullopt);
  EXPECT_TRUE(pane.stateText().contains("Looking through what you saved\u2026"));
  ASSERT_EQ(service->asks.size(), 1u);

  account::LibraryAnswer answer;
  // Repeated and adjacent marks for cites 1 and 2 are expected to show as a single ^(1, 2), while
  // "[2024]" stays as written.
  answer.answer = "Keep revisiting it [1] [1][2]. Not [2024].";
  answer.cites = {1, 2};
  service->asks[0].second(answer);
  // The reply is handled through queued work, so the time source is drained before the model's
  // state is checked.
  lib.time().drain();
  ASSERT_TRUE(std::holds_alternative<LM::Answer>(lib.ctx.lib->ask()));
  ASSERT_NE(pane.answer(), nullptr);
  EXPECT_EQ(pane.answer()->segments(), panes::marked(answer.answer));
  EXPECT_TRUE(pane.stateText().contains("Keep revisiting it^(1, 2). Not [2024]."));
  EXPECT_EQ(pane.sourceCards(), int(std::get<LM::Answer>(lib.ctx.lib->ask()).cited.size()));

  // Hear it: nothing without a reader, the text without marks with one.
  QTest::mouseClick(pane.hearIt(), Qt::LeftButton);
  // The first click happened before any reader was set, so reads stays empty for it; the second
  // click must deliver the text with its marks removed.
  std::vector<std::string> reads;
  lib.ctx.notes->read = [&](const std::string& t) { reads.push_back(t); };
  QTest::mouseClick(pane.hearIt(), Qt::LeftButton);
  EXPECT_EQ(reads, std::vector<std::string>{"Keep revisiting it. Not [2024]."});

  // One document request however often the button is pressed.
  QTest::mouseClick(pane.documentButton(), Qt::LeftButton);
  // The second click must not start a second request: after the first the button is disabled and
  // reads "Writing…".
  QTest::mouseClick(pane.documentButton(), Qt::LeftButton);
  EXPECT_EQ(service->documents.size(), 1u);
  EXPECT_FALSE(pane.documentButton()->isEnabled());
  EXPECT_EQ(pane.documentButton()->text(), "Writing\u2026");

  // The document fails: the failure is shown under the question.
  service->documents[0].second(account::Fail::server(500, "down"));
  // Drained so the failure reaches the model; the document button then disappears and
  // pane.documentButton() is null.
  lib.time().drain();
  ASSERT_TRUE(std::holds_alternative<LM::Failed>(lib.ctx.lib->ask()));
  EXPECT_TRUE(pane.stateText().contains(QString::fromStdString(std::get<LM::Failed>(lib.ctx.lib->ask()).message)));
  EXPECT_EQ(pane.documentButton(), nullptr);

  // Back to an answer, then a follow-up: the bar is emptied before it takes the focus.
  lib.ctx.lib->setAsk(LM::Answer{"q", "t", {}, {}});
  // An answer with no cited items leaves no source cards from the earlier answer behind.
  EXPECT_EQ(pane.sourceCards(), 0);
  QTest::mouseClick(pane.followUp(), Qt::LeftButton);
  EXPECT_EQ(focused, 1);
  EXPECT_EQ(queryWhenFocused, "");
  // Following up also returns the ask to Idle.
  EXPECT_TRUE(std::holds_alternative<LM::Idle>(lib.ctx.lib->ask()));
}

// A card cited by an answer is edited like any other: its editor closes on Return and on Escape,
// another cited card's edit ends it, and the saved words show.
TEST(AskResultTest, CitedCardsLeaveEditingAndShowTheSavedNote) {
  SampleLibrary lib;
  const StoredItem first = lib.item("Pricing is not"), second = lib.item("Most teams");
  // The two cited entries hold the same stored items the library has, so edits made on the cards
  // reach the store.
  lib.ctx.lib->setAsk(LM::Answer{"q", "a [1][2]", {{1, first, std::nullopt}, {2, second, std::nullopt}}, {}});
  AskResult pane(lib.ctx, [] {});
  show(pane);
  std::vector<SavedCard*> cards;
  // Cards are found by C++ type across the pane's whole widget tree.
  for (auto* w : pane.findChildren<QWidget*>()) {
    if (auto* c = dynamic_cast<SavedCard*>(w)) cards.push_back(c);
  }
  ASSERT_EQ(cards.size(), 2u);
  // The two cards are told apart by item id, not by their order among the children.
  SavedCard* a = cards[0]->item().id == first.id ? cards[0] : cards[1];
  SavedCard* b = a == cards[0] ? cards[1] : cards[0];

  a->startEdit();
  QTest::keyClicks(a->editor(), "Check the churn");
  QTest::keyClick(a->editor(), Qt::Key_Return);
  // Return saves the typed note to the store and closes the editor.
  EXPECT_EQ(lib.store->item(first.id)->item.note, "Check the churn");
  EXPECT_FALSE(a->editor()->isVisible()) << "saved: the editor closes";
  EXPECT_TRUE(a->yourWords()->isVisible());
  EXPECT_EQ(a->yourWords()->accessibleName(), "You said: Check the churn");

  a->startEdit();
  b->startEdit();
  // Starting an edit on b closes a's editor.
  EXPECT_FALSE(a->editor()->isVisible()) << "another card's edit ends this one";
  QTest::keyClick(b->editor(), Qt::Key_Escape);
  EXPECT_FALSE(b->editor()->isVisible()) << "Escape closes it";
  // Escape leaves the stored note as it was.
  EXPECT_EQ(lib.store->item(second.id)->item.note, second.item.note);
}

TEST(DocumentsPaneTest, ShowsMarksOnceAndDeletesToTheNextDocument) {
  SampleLibrary lib;
  DocumentsPane pane(lib.ctx);
  // Shown at 1100x900 so the list and the reading view both have room.
  show(pane, {1100, 900});
  ASSERT_EQ(pane.rows().size(), 2u);
  // The newest document is open: its paragraphs carry their cites once, at the end.
  const auto open = *panes::openDocument(*lib.ctx.lib);
  EXPECT_TRUE(
      pane.readingText().contains("Two notes point at raising prices sooner, and at testing the annual plan.^(2, 3)"));
  ASSERT_EQ(pane.sources().size(), open.sources.size());
  EXPECT_TRUE(pane.sources()[0]->isEnabled());
  // The third source has no address, so it is disabled and has no tooltip.
  EXPECT_FALSE(pane.sources()[2]->isEnabled()) << "a source without an address cannot be opened";
  EXPECT_TRUE(pane.sources()[2]->toolTip().isEmpty());

  std::vector<std::string> reads;
  // As in the answer pane, Listen with no reader set does nothing; the reader is attached only
  // afterwards.
  QTest::mouseClick(pane.button("Listen"), Qt::LeftButton);
  EXPECT_TRUE(reads.empty());
  lib.ctx.notes->read = [&](const std::string& t) { reads.push_back(t); };
  QTest::mouseClick(pane.button("Listen"), Qt::LeftButton);
  ASSERT_EQ(reads.size(), 1u);
  // The text sent to the reader carries no bracket at all, so no cite marks are read aloud.
  EXPECT_EQ(reads[0].find('['), std::string::npos) << reads[0];

  QTest::mouseClick(pane.button("Copy"), Qt::LeftButton);
  ASSERT_TRUE(lib.ctx.notes->toast());
  EXPECT_EQ(lib.ctx.notes->toast()->text, "Copied");
  // Copy puts text containing the open document's title on the clipboard and shows a "Copied"
  // toast.
  EXPECT_NE(lib.clipboard->text().find(open.title), std::string::npos);

  QTest::mouseClick(pane.button("Delete"), Qt::LeftButton);
  // Events are processed so the list and reading view catch up with the deletion before they are
  // checked.
  QApplication::processEvents();
  ASSERT_EQ(pane.rows().size(), 1u);
  EXPECT_TRUE(pane.readingText().contains("DOCUMENT")) << "the remaining document opened";
  ASSERT_NE(pane.button("Delete"), nullptr);
  // Clicked directly rather than with a mouse event, for the last remaining document.
  pane.button("Delete")->click();
  QApplication::processEvents();
  EXPECT_TRUE(pane.rows().empty());
  EXPECT_EQ(pane.readingText(), "No documents yet.");
}

TEST(LibraryToastTest, UndoBringsTheItemBackWhateverIsOnTopOfTheStack) {
  for (const bool laterEdit : {false, true}) {
    SampleLibrary lib;
    QUndoStack stack;
    // The library's undo goes through a real QUndoStack, so the test can inspect the stack
    // afterwards.
    auto undo = std::make_shared<views::desktop::UndoStackManager>(&stack);
    lib.ctx.undo = undo;
    QWidget holder;
    holder.resize(600, 200);
    LibraryToast toast(lib.ctx, &holder);
    holder.show();
    const auto item = lib.item("Sleep is when");
    // A plain message shows the toast without Undo and with pings set; removing an item below
    // clears pings.
    lib.ctx.notes->say("Copied");
    EXPECT_TRUE(toast.isVisible());
    EXPECT_FALSE(toast.undoButton()->isVisible()) << "no item, no Undo";
    EXPECT_TRUE(toast.pings());

    lib.ctx.notes->remove(item, undo);
    ASSERT_FALSE(lib.store->item(item.id));
    EXPECT_TRUE(toast.undoButton()->isVisible());
    EXPECT_FALSE(toast.pings());
    int laterRan = 0;
    // In the second run a later edit is pushed on top, so the delete is no longer the stack's top
    // entry.
    if (laterEdit) undo->registerUndo("Typing", [&] { ++laterRan; });

    // Undo in the toast must bring back this item, not undo whatever is on top.
    QTest::mouseClick(toast.undoButton(), Qt::LeftButton);
    EXPECT_TRUE(lib.store->item(item.id)) << (laterEdit ? "with a later edit on top" : "with the delete on top");
    EXPECT_EQ(laterRan, 0) << "the later action is not undone in its place";
    // The later edit stays undoable; with no later edit the stack has nothing left to undo.
    EXPECT_EQ(stack.count() > 0 && stack.canUndo(), laterEdit);
    EXPECT_FALSE(lib.ctx.notes->toast());
  }
}

}  // namespace
