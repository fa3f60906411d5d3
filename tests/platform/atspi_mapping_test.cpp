// What the AT-SPI backend makes of other programs' text objects and roles, without a desktop.
#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/dbus_client.h"
#include "platform/linux/atspi_text_runs.h"

namespace orvak::atspi {
namespace {

// U+FFFC, the object replacement character, which marks each embedded child's place in AT-SPI
// text; it takes three bytes in UTF-8 but counts as one code point in every offset below.
const std::string kObj = "\uFFFC";

// A text run: the first field is true, the start and end offsets count code points, and -1 stands
// in the child slot. child() builds the opposite: false, zero offsets, no text, and the index of
// the child.
TextPiece run(std::int64_t start, std::int64_t end, std::string text) { return {true, start, end, std::move(text), -1}; }
TextPiece child(std::int64_t i) { return {false, 0, 0, {}, i}; }

// splitTextRuns pairs the n-th object character with the n-th child only when their counts match,
// and otherwise gives an empty vector. For "Read " + object + " now.", the run "Read " spans 0 to
// 5, the object sits at 5 and is child 0, and " now." spans 6 to 11.
TEST(TextRuns, SplitAtEmbeddedObjects) {
  struct Case {
    std::string name;
    std::string text;
    std::int64_t children;
    std::vector<TextPiece> pieces;
  };
  const std::vector<Case> cases = {
      {"link inside a paragraph", "Read " + kObj + " now.", 1, {run(0, 5, "Read "), child(0), run(6, 11, " now.")}},
      {"objects at both ends", kObj + "mid" + kObj, 2, {child(0), run(1, 4, "mid"), child(1)}},
      {"only objects", kObj + kObj, 2, {child(0), child(1)}},
      {"blank runs between objects are left out", kObj + " \n" + kObj, 2, {child(0), child(1)}},
      // Offsets count code points: the emoji is one, the accented letter one.
      {"offsets in code points", "\U0001F600 \u00E9" + kObj + "x", 1, {run(0, 3, "\U0001F600 \u00E9"), child(0), run(4, 5, "x")}},
      // Runs already given as children (one browser's way): the children are taken as they are.
      {"more children than objects", "Read " + kObj + " now.", 3, {}},
      {"fewer children than objects", kObj + kObj, 1, {}},
      {"no object at all", "plain text", 0, {}},
      {"children but no object", "plain text", 2, {}},
  };
  // SCOPED_TRACE puts the case's name on every failure, and EXPECT_EQ keeps the loop going, so a
  // single run reports every failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitTextRuns(c.text, c.children), c.pieces);
  }
}

// A list item whose toolkit keeps the marker in the item's text: the marker becomes a run of its
// own, as other programs give it as a child of its own.
TEST(TextRuns, AListItemsMarkerStandsAsARunOfItsOwn) {
  // markerEnd is the code-point offset where the item's marker ends; the text is cut there before
  // it is split at objects.
  struct Case {
    std::string name;
    std::string text;
    std::int64_t children;
    std::int64_t markerEnd;
    std::vector<TextPiece> pieces;
  };
  // Tracing "12. See " + object + "." with markerEnd 4: the marker "12. " spans 0 to 4, "See "
  // spans 4 to 8, the object at 8 is child 0, and "." spans 9 to 10. A marker past the text's end,
  // or a child count that doesn't match the objects, gives an empty vector.
  const std::vector<Case> cases = {
      {"bullet", "\u2022 Lamps", 0, 2, {run(0, 2, "\u2022 "), run(2, 7, "Lamps")}},
      {"number and a link", "12. See " + kObj + ".", 1, 4,
       {run(0, 4, "12. "), run(4, 8, "See "), child(0), run(9, 10, ".")}},
      {"marker alone", "\u2022 ", 0, 2, {run(0, 2, "\u2022 ")}},
      {"marker beyond the text", "ab", 0, 5, {}},
      {"marker and too few objects", "1. " + kObj + kObj, 1, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitTextRuns(c.text, c.children, c.markerEnd), c.pieces);
  }
}

// Every object character is dropped and nothing is put in its place, so the two spaces beside the
// first object meet. The emoji checks that a character of four UTF-8 bytes is not taken for, or
// cut like, the three-byte object character.
TEST(TextRuns, ValueWithoutEmbeddedObjects) {
  EXPECT_EQ(withoutEmbeddedObjects("Read " + kObj + " now." + kObj), "Read  now.");
  EXPECT_EQ(withoutEmbeddedObjects("\U0001F600"), "\U0001F600");
}

// mapRole takes the AT-SPI role as its raw number, the element's attributes and its states, and
// gives a role of the program with an optional subrole. The cases show that the "tag" and
// "xml-roles" attributes decide between the web reading and the toolkit reading of the same AT-SPI
// role.
TEST(Roles, MapToTheRolesTheWalkerKnows) {
  using Attrs = std::map<std::string, std::string>;
  // Each State sets the bit at its own value in a 64-bit mask: a state of value 3 sets 1 << 3,
  // which is 8.
  const auto states = [](std::initializer_list<State> list) {
    States s;
    for (State x : list) s.bits |= std::uint64_t{1} << static_cast<std::uint32_t>(x);
    return s;
  };
  struct Case {
    std::string name;
    Role role;
    Attrs attributes;
    States states;
    MappedRole expected;
  };
  // The same AT-SPI role can map apart on its attributes alone: a dialog with no tag becomes a
  // window with the dialog subrole, and one tagged "dialog" becomes a group with the
  // application-dialog subrole. A number no role has, such as 9999, falls back to a plain group.
  const std::vector<Case> cases = {
      {"web document", Role::documentWeb, {{"tag", "#document"}}, {}, {orvak::Role::webArea, {}}},
      // An element a page calls a document is a part of that page, not a page in a frame.
      {"element with the document role", Role::documentFrame, {{"tag", "div"}, {"xml-roles", "document"}}, {},
       {orvak::Role::group, {}}},
      {"element with the document role (Chromium)", Role::documentWeb, {{"xml-roles", "document"}}, {},
       {orvak::Role::group, {}}},
      {"heading", Role::heading, {{"tag", "h2"}}, {}, {orvak::Role::heading, {}}},
      {"paragraph", Role::paragraph, {{"tag", "p"}}, {}, {orvak::Role::group, {}}},
      {"header cell (Gecko)", Role::columnHeaderCell, {{"tag", "th"}}, {}, {orvak::Role::cell, {}}},
      {"image showing its alternative text (Gecko)", Role::section, {{"tag", "img"}}, {}, {orvak::Role::image, {}}},
      {"link", Role::link, {{"tag", "a"}}, {}, {orvak::Role::link, {}}},
      {"text run", Role::staticText, {}, {}, {orvak::Role::staticText, {}}},
      {"inline emphasis is a group of runs", Role::staticText, {{"tag", "em"}}, {}, {orvak::Role::group, {}}},
      {"list marker", Role::staticText, {{"tag", "::marker"}}, {}, {orvak::Role::staticText, {}}},
      {"navigation landmark", Role::landmark, {{"tag", "nav"}, {"xml-roles", "navigation"}}, {}, {orvak::Role::group, Subrole::landmarkNavigation}},
      {"main landmark", Role::landmark, {{"xml-roles", "main"}}, {}, {orvak::Role::group, Subrole::landmarkMain}},
      {"article", Role::article, {{"tag", "article"}}, {}, {orvak::Role::group, Subrole::documentArticle}},
      {"password", Role::passwordText, {}, {}, {orvak::Role::secureTextField, {}}},
      {"one-line entry", Role::entry, {}, states({State::editable}), {orvak::Role::textField, {}}},
      {"many-line entry", Role::entry, {}, states({State::editable, State::multiLine}), {orvak::Role::textArea, {}}},
      {"editable text without line states", Role::text, {}, states({State::editable}), {orvak::Role::textField, {}}},
      {"read-only text of many lines", Role::text, {}, states({State::multiLine}), {orvak::Role::textArea, {}}},
      {"read-only text", Role::text, {}, {}, {orvak::Role::staticText, {}}},
      {"search box", Role::entry, {{"xml-roles", "searchbox"}}, states({State::editable}), {orvak::Role::textField, Subrole::searchField}},
      {"search role on a non-field", Role::section, {{"xml-roles", "searchbox"}}, {}, {orvak::Role::group, {}}},
      {"frame", Role::frame, {}, {}, {orvak::Role::window, Subrole::standardWindow}},
      {"desktop dialog", Role::dialog, {}, {}, {orvak::Role::window, Subrole::dialog}},
      {"web dialog", Role::dialog, {{"tag", "dialog"}}, {}, {orvak::Role::group, Subrole::applicationDialog}},
      {"web alert dialog", Role::alert, {{"tag", "div"}}, {}, {orvak::Role::group, Subrole::applicationAlertDialog}},
      {"figure", Role::panel, {{"tag", "figure"}}, {}, {orvak::Role::figure, {}}},
      {"list", Role::list, {{"tag", "ul"}}, {}, {orvak::Role::list, {}}},
      {"table", Role::table, {}, {}, {orvak::Role::table, {}}},
      {"tree", Role::tree, {}, {}, {orvak::Role::outline, {}}},
      {"button", Role::pushButton, {}, {}, {orvak::Role::button, {}}},
      {"web page tab", Role::pageTab, {{"tag", "button"}, {"xml-roles", "tab"}}, {}, {orvak::Role::radioButton, Subrole::tabButton}},
      {"toolkit page tab holding its page", Role::pageTab, {}, {}, {orvak::Role::group, {}}},
      {"image", Role::image, {{"tag", "img"}}, {}, {orvak::Role::image, {}}},
      {"page header landmark", Role::landmark, {{"tag", "header"}, {"xml-roles", "banner"}}, {}, {orvak::Role::group, Subrole::landmarkBanner}},
      {"header role named a banner", Role::header, {{"tag", "header"}, {"xml-roles", "banner"}}, {}, {orvak::Role::group, Subrole::landmarkBanner}},
      {"header of an article", Role::header, {{"tag", "header"}}, {}, {orvak::Role::group, Subrole::sectionHeader}},
      {"document's running header", Role::header, {}, {}, {orvak::Role::group, Subrole::landmarkBanner}},
      {"page footer landmark", Role::landmark, {{"tag", "footer"}, {"xml-roles", "contentinfo"}}, {}, {orvak::Role::group, Subrole::landmarkContentInfo}},
      {"footer role named content info", Role::footer, {{"tag", "footer"}, {"xml-roles", "contentinfo"}}, {}, {orvak::Role::group, Subrole::landmarkContentInfo}},
      {"footer of an article", Role::footer, {{"tag", "footer"}}, {}, {orvak::Role::group, {}}},
      {"document's running footer", Role::footer, {}, {}, {orvak::Role::group, Subrole::landmarkContentInfo}},
      {"toolkit's status bar", Role::statusBar, {}, {}, {orvak::Role::group, Subrole::statusBar}},
      {"page's status region", Role::statusBar, {{"tag", "div"}, {"xml-roles", "status"}}, {}, {orvak::Role::group, {}}},
      {"toolkit's info bar", Role::infoBar, {}, {}, {orvak::Role::group, Subrole::infoBar}},
      {"toolkit's notification", Role::notification, {}, {}, {orvak::Role::group, Subrole::infoBar}},
      {"presentation's document", Role::documentPresentation, {}, {}, {orvak::Role::group, Subrole::presentation}},
      {"page's alert", Role::notification, {{"tag", "div"}, {"xml-roles", "alert"}}, {}, {orvak::Role::group, {}}},
      {"form wrapping a page", Role::form, {{"tag", "form"}, {"xml-roles", "form"}}, {}, {orvak::Role::group, {}}},
      {"search form", Role::form, {{"tag", "form"}, {"xml-roles", "search"}}, {}, {orvak::Role::group, Subrole::landmarkSearch}},
      {"description list", Role::descriptionList, {{"tag", "dl"}}, {}, {orvak::Role::list, {}}},
      {"description term", Role::descriptionTerm, {{"tag", "dt"}}, {}, {orvak::Role::group, {}}},
      {"description value", Role::descriptionValue, {{"tag", "dd"}}, {}, {orvak::Role::group, {}}},
      {"list item", Role::listItem, {{"tag", "li"}}, {}, {orvak::Role::group, {}}},
      {"date inside a sentence", Role::staticText, {{"tag", "time"}}, {}, {orvak::Role::group, {}}},
      {"strong", Role::staticText, {{"tag", "strong"}}, {}, {orvak::Role::group, {}}},
      {"marked run", Role::mark, {{"tag", "mark"}}, {}, {orvak::Role::group, {}}},
      {"inserted run", Role::contentInsertion, {{"tag", "ins"}}, {}, {orvak::Role::group, {}}},
      {"deleted run", Role::contentDeletion, {{"tag", "del"}}, {}, {orvak::Role::group, {}}},
      {"superscript", Role::superscript, {{"tag", "sup"}}, {}, {orvak::Role::group, {}}},
      {"block quote", Role::blockQuote, {{"tag", "blockquote"}}, {}, {orvak::Role::group, {}}},
      {"unknown number", static_cast<Role>(9999), {}, {}, {orvak::Role::group, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cast to the wire number lets a value outside the enumeration, such as 9999, reach
    // mapRole the way a bus message would bring it.
    EXPECT_EQ(mapRole(static_cast<std::uint32_t>(c.role), c.attributes, c.states), c.expected);
  }
}

// Elements listed by a document's collection queries are asked their states only where the
// mapping reads them: every role whose mapped role changes with some state must say so.
TEST(AtspiRoleMapping, EveryRoleWhoseMappingChangesWithItsStatesSaysSo) {
  // The probe grid: three attribute sets (none, an input tag, a div tag), each tried with no
  // states and with each of five states on its own, never two at once.
  const std::vector<std::map<std::string, std::string>> attributeSets = {{}, {{"tag", "input"}}, {{"tag", "div"}}};
  std::vector<States> stateSets = {States{}};
  for (const State s : {State::editable, State::multiLine, State::focused, State::showing, State::visible}) {
    stateSets.push_back(States{std::uint64_t{1} << static_cast<std::uint32_t>(s)});
  }
  int reading = 0;
  // A role counts as reading its states when any probe maps differently from the same attributes
  // with no states at all.
  for (std::uint32_t role = 0; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
    bool changes = false;
    for (const auto& attributes : attributeSets) {
      // Once a difference is found, the || stops calling mapRole for the remaining probes.
      for (const States& states : stateSets) changes = changes || mapRole(role, attributes, states) != mapRole(role, attributes, {});
    }
    if (changes) {
      ++reading;
      EXPECT_TRUE(mappingReadsStates(role)) << "role " << role;
    }
  }
  // At least one role, such as an entry that turns multiLine, must show up, so the test can't pass
  // by finding no state-dependent role at all.
  EXPECT_GT(reading, 0);
}

// A property list (a{sv}, what Properties.GetAll answers) mixes texts with numbers and maps; every
// entry must survive decoding, not only the texts or only the others.
TEST(DBusDecoding, APropertyListKeepsEveryEntry) {
  // The unique_ptr frees the message on every way out, including an early return from a failed
  // ASSERT; the signal's path and names only give the arguments somewhere to live.
  const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> message(
      dbus_message_new_signal("/a", "a.b", "Properties"), &dbus_message_unref);
  // Four levels of nesting: the message body, the array of entries, one entry, and the variant
  // inside it; each container is closed in the reverse of the order it was opened.
  DBusMessageIter it, dict, entry, variant;
  dbus_message_iter_init_append(message.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  // Appends one entry whose variant holds a string; append_basic takes the address of the char
  // pointer, not the pointer itself, hence &key and &value.
  const auto text = [&](const char* key, const char* value) {
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
  };
  text("Name", "Harbour");
  // The integer entry is built by hand because its variant needs the signature "i", where the
  // lambda always writes "s".
  const char* countKey = "ChildCount";
  const dbus_int32_t count = 3;
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &countKey);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "i", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &count);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(&dict, &entry);
  // An empty string, to check that it comes back as text and not as a missing value.
  text("Description", "");
  dbus_message_iter_close_container(&it, &dict);

  // The single a{sv} argument decodes to one value: a list of entries, each a two-item list
  // holding the key and then the value.
  const auto args = dbus::decodeArguments(message.get());
  ASSERT_EQ(args.size(), 1U);
  const auto* pairs = args[0].list();
  ASSERT_NE(pairs, nullptr);
  std::map<std::string, dbus::Value> props;
  // Keys are read as text and values stored as they decode, so if a key came twice the later entry
  // would replace the earlier one.
  for (const auto& p : *pairs) props[*(*p.list())[0].text()] = (*p.list())[1];
  ASSERT_EQ(props.size(), 3U);
  EXPECT_EQ(*props["Name"].text(), "Harbour");
  EXPECT_EQ(*props["Description"].text(), "");
  EXPECT_EQ(props["ChildCount"].integer(), 3);
}

// A collection query sends its match rule as one struct of arrays, dictionary and numbers: the
// program checks the signature and answers nothing else.
TEST(DBusEncoding, AStructArgumentGoesOutWithItsArraysAndDictionary) {
  const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> message(
      dbus_message_new_method_call("a.b", "/a", "a.b", "GetMatches"), &dbus_message_unref);
  // The nine fields in order: an int array, an int, a string map, an int, an empty int array, an
  // int, a string array, an int and a bool. 1 << 30 checks that a high bit survives the trip.
  const dbus::Struct rule{{std::vector<std::int32_t>{0, 1 << 30}, std::int32_t{1}, dbus::StringMap{{"tag", "p"}},
                           std::int32_t{1}, std::vector<std::int32_t>{}, std::int32_t{2},
                           std::vector<std::string>{"text", "Document"}, std::int32_t{1}, false}};
  // Three more top-level arguments follow the struct: an unsigned 32-bit integer, a signed one and
  // a bool, which give the signature its "uib" tail.
  ASSERT_TRUE(dbus::appendArguments(message.get(), {rule, std::uint32_t{1}, std::int32_t{0}, true}));
  // The empty vector still writes its element type, so "ai" appears in the signature even with
  // nothing in the array.
  EXPECT_STREQ(dbus_message_get_signature(message.get()), "(aiia{ss}iaiiasib)uib");

  const auto args = dbus::decodeArguments(message.get());
  ASSERT_EQ(args.size(), 4U);
  const auto* fields = args[0].list();
  ASSERT_NE(fields, nullptr);
  ASSERT_EQ(fields->size(), 9U);
  const auto* states = (*fields)[0].list();
  ASSERT_NE(states, nullptr);
  ASSERT_EQ(states->size(), 2U);
  EXPECT_EQ((*states)[1].integer(), 1 << 30);
  ASSERT_NE((*fields)[2].map(), nullptr);
  EXPECT_EQ((*fields)[2].map()->at("tag"), "p");
  // An empty array may come back as a null list or as an empty one; either is accepted.
  EXPECT_TRUE((*fields)[4].list() == nullptr || (*fields)[4].list()->empty());
  EXPECT_EQ((*fields)[5].integer(), 2);
  ASSERT_NE((*fields)[6].list(), nullptr);
  ASSERT_EQ((*fields)[6].list()->size(), 2U);
  EXPECT_EQ(*(*(*fields)[6].list())[1].text(), "Document");
  EXPECT_EQ((*fields)[8].boolean(), false);
  // The unsigned argument is read through integer(); the third argument is not checked.
  EXPECT_EQ(args[1].integer(), 1);
  EXPECT_EQ(args[3].boolean(), true);
}

// libdbus ends the program on a string that is not UTF-8, also inside a struct: such a call is
// refused before anything is appended.
TEST(DBusEncoding, TextThatIsNotUtf8IsRefusedInsideAStructToo) {
  const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> message(
      dbus_message_new_method_call("a.b", "/a", "a.b", "M"), &dbus_message_unref);
  // "caf" followed by a single byte that opens a two-byte UTF-8 sequence with nothing after it.
  const std::string broken = "caf\xC3";
  // The bad text is tried in three places: inside a string array in a struct, as a map key in a
  // struct, and as a plain argument.
  EXPECT_FALSE(dbus::appendArguments(message.get(), {dbus::Struct{{std::vector<std::string>{"ok", broken}}}}));
  EXPECT_FALSE(dbus::appendArguments(message.get(), {dbus::Struct{{dbus::StringMap{{broken, "v"}}}}}));
  EXPECT_FALSE(dbus::appendArguments(message.get(), {broken}));
  // An empty signature shows that no refused call wrote anything, not even the valid "ok" that
  // comes before the bad string.
  EXPECT_STREQ(dbus_message_get_signature(message.get()), "");
}

}  // namespace
}  // namespace orvak::atspi

namespace orvak::atspi {
namespace {

// What a failed request tells of the program: only the bus's word that its name or object is gone
// makes it gone. Our own connection going (a reply over the bound, a ping the bus missed under
// load) leaves the program unanswered, to be called slow and asked again, not a window showing
// no text.
TEST(AtspiBusTest, OnlyTheBusSaysAProgramIsGoneAndOurOwnConnectionGoingIsNoAnswer) {
  // Errors from our own connection (disconnected, no reply, timeout) give cannotComplete; the bus
  // reporting an unknown service, a name with no owner or an unknown object gives invalidElement;
  // an unknown method gives unsupported; a plain failure gives failure.
  const struct {
    const char* error;
    ax::Error expected;
  } cases[] = {
      {DBUS_ERROR_DISCONNECTED, ax::Error::cannotComplete},
      {DBUS_ERROR_NO_REPLY, ax::Error::cannotComplete},
      {DBUS_ERROR_TIMEOUT, ax::Error::cannotComplete},
      {DBUS_ERROR_SERVICE_UNKNOWN, ax::Error::invalidElement},
      {DBUS_ERROR_NAME_HAS_NO_OWNER, ax::Error::invalidElement},
      {"org.freedesktop.DBus.Error.UnknownObject", ax::Error::invalidElement},
      {DBUS_ERROR_UNKNOWN_METHOD, ax::Error::unsupported},
      {DBUS_ERROR_FAILED, ax::Error::failure},
  };
  for (const auto& c : cases) {
    // Only the error name is set; every other field of the reply keeps its default.
    dbus::Reply reply;
    reply.errorName = c.error;
    EXPECT_EQ(errorOf(reply), c.expected) << c.error;
  }
  // A request that could not even be sent, the connection gone, answers the same.
  EXPECT_EQ(errorOf(dbus::PendingReply{}.wait()), ax::Error::cannotComplete);
}

// Without a session bus the permission poll asks every second: why is said once, and again only
// when it changes.
TEST(AtspiBusTest, NoSessionBusIsSaidOnceNotAtEveryPoll) {
  // The address is copied into a string before unsetenv, which can invalidate the pointer getenv
  // returned.
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = saved ? saved : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Flushes the log, then counts the lines of the whole log file that hold the text; the test
  // compares counts from before and after, so lines written earlier in the run don't count.
  const auto count = [](const std::string& what) {
    Log::flush();
    std::ifstream in(Log::url());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
  };
  const std::string said = "Accessibility: D-Bus: no session bus";
  const int before = count(said);
  // With no address, each of the five polls must report accessibility off and give no client.
  AtspiBus bus;
  for (int poll = 0; poll < 5; ++poll) {
    EXPECT_FALSE(bus.accessibilityEnabled());
    EXPECT_EQ(bus.client(), nullptr);
  }
  // Five polls may add exactly one line between them.
  EXPECT_EQ(count(said) - before, 1);
  // Restores the variable only if it was set before; EXPECT failures don't return early, so this
  // line runs even when a check above fails.
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace
}  // namespace orvak::atspi
