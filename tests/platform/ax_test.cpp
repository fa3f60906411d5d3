/*
 * Checks the accessibility layer's core types on its own and against simulated desktops built from
 * JSON scenes, with elements found by their "ref". ax::Value must keep each argument in the
 * intended alternative, and errors, attributes, queries and actions must read back from their text
 * names, with strangers refused. Element handles must compare and hash by the element they point
 * to, must outlive the desktop object that made them, and must stay readable while other threads
 * read them and the scene keeps changing.
 */
#include "core/base/json.h"
#include "platform/ax.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "core/base/dispatch.h"
#include "platform/sim/sim_desktop.h"

namespace ax = orvak::ax;

TEST(AXValueTest, ConvertsToTheIntendedAlternative) {
  // Without its own overload, a string literal would convert to bool, because the built-in
  // pointer-to-bool conversion beats the user-defined conversion to std::string.
  EXPECT_TRUE(ax::Value("text").is<std::string>()) << "a literal is text, never a boolean";
  EXPECT_TRUE(ax::Value(std::string("text")).is<std::string>());
  EXPECT_TRUE(ax::Value(true).is<bool>());
  // Integers of either width are stored as double.
  EXPECT_TRUE(ax::Value(3).is<double>());
  EXPECT_TRUE(ax::Value(std::int64_t{3}).is<double>());
  EXPECT_TRUE(ax::Value(ax::Range{1, 2}).is<ax::Range>());
  EXPECT_TRUE(ax::Value(ax::TextList{"a"}).is<ax::TextList>());
  // A default Value is the noValue error.
  EXPECT_EQ(ax::Value(), ax::Value(ax::Error::noValue));
  // as<T> gives a pointer to the held value, or null when the Value holds another alternative.
  EXPECT_EQ(ax::Value(3).as<std::string>(), nullptr);
  EXPECT_EQ(*ax::Value(3).as<double>(), 3.0);
}

TEST(AXValueTest, EveryErrorIsReadBackByItsName) {
  // Scenes and logs carry errors by name only: each value must survive the trip.
  for (int i = 0; i < 256; ++i) {
    const auto e = static_cast<ax::Error>(i);
    const std::string_view name = ax::errorName(e);
    if (name == "unknown") continue;
    EXPECT_EQ(ax::errorNamed(name), e) << name;
  }
  EXPECT_EQ(ax::errorName(ax::Error::invalidElement), "invalidElement");
  // Matching is exact: an empty name, the placeholder "unknown", a wrong case, a trailing space
  // and a number are all refused.
  for (const char* stranger : {"", "unknown", "NoValue", "noValue ", "-1"}) {
    EXPECT_EQ(ax::errorNamed(stranger), std::nullopt) << stranger;
  }
}

// Every value of E from 0 up has a name that reads back as that value; the first value without
// one ends the list, and nothing beyond it is named. Returns how many are named.
template <class E, class Named>
int roundTrips(Named named) {
  // Counts the leading run of named values: if 0 to 4 have names and 5 is "unknown", count is 5,
  // and any name at 6 to 255 fails the check below.
  int count = 0;
  while (count < 256 && ax::nameOf(static_cast<E>(count)) != "unknown") ++count;
  for (int i = 0; i < 256; ++i) {
    const auto e = static_cast<E>(i);
    const std::string_view name = ax::nameOf(e);
    if (i >= count) {
      EXPECT_EQ(name, "unknown") << "value " << i << " is named past a gap in the table";
      continue;
    }
    // Every name of these three kinds begins with "AX".
    EXPECT_TRUE(name.starts_with("AX")) << name;
    EXPECT_EQ(named(name), e) << name;
  }
  return count;
}

TEST(AXNamesTest, EveryNameReadsBackAndStrangersAreRefused) {
  // Scenes name attributes, queries and actions as text; each must survive the trip, and the
  // three lists must not share a name, or a scene's "errors" could not tell them apart.
  EXPECT_EQ(roundTrips<ax::Attribute>(ax::attributeNamed), static_cast<int>(ax::Attribute::focusedApplication) + 1);
  EXPECT_EQ(roundTrips<ax::Query>(ax::queryNamed), static_cast<int>(ax::Query::elementForIndex) + 1);
  EXPECT_EQ(roundTrips<ax::Action>(ax::actionNamed), static_cast<int>(ax::Action::scrollToVisible) + 1);
  // No attribute name may parse as a query or an action, and, in the loop after, no query name as
  // an action.
  for (int i = 0; i <= static_cast<int>(ax::Attribute::focusedApplication); ++i) {
    const std::string_view name = ax::nameOf(static_cast<ax::Attribute>(i));
    EXPECT_EQ(ax::queryNamed(name), std::nullopt) << name;
    EXPECT_EQ(ax::actionNamed(name), std::nullopt) << name;
  }
  for (int i = 0; i <= static_cast<int>(ax::Query::elementForIndex); ++i) {
    EXPECT_EQ(ax::actionNamed(ax::nameOf(static_cast<ax::Query>(i))), std::nullopt);
  }

  // The service's spelling, which scenes and logs carry.
  EXPECT_EQ(ax::nameOf(ax::Attribute::role), "AXRole");
  EXPECT_EQ(ax::nameOf(ax::Attribute::url), "AXURL");
  EXPECT_EQ(ax::nameOf(ax::Attribute::domClassList), "AXDOMClassList");
  EXPECT_EQ(ax::nameOf(ax::Attribute::focusedUIElement), "AXFocusedUIElement");
  EXPECT_EQ(ax::nameOf(ax::Attribute::elementBusy), "AXElementBusy");
  EXPECT_EQ(ax::nameOf(ax::Query::boundsForRange), "AXBoundsForRange");
  EXPECT_EQ(ax::nameOf(ax::Action::scrollToVisible), "AXScrollToVisible");

  for (const char* stranger : {"", "unknown", "AXrole", "axRole", "AXRole ", "Role", "AXUrl", "AXFoo"}) {
    EXPECT_EQ(ax::attributeNamed(stranger), std::nullopt) << stranger;
  }
  // Names that the three lists don't hold are refused.
  EXPECT_EQ(ax::queryNamed("AXStringForRanges"), std::nullopt);
  EXPECT_EQ(ax::actionNamed("AXShowMenu"), std::nullopt);
}

TEST(AXElementTest, EqualityAndHashingFollowTheElementNotTheHandle) {
  auto desktop = orvak::sim::SimDesktop::fromJson(orvak::json::parse(
      R"({"applications": [{"pid": 3, "windows": [{"ref": "w", "children": [{"ref": "a"}, {"ref": "b"}]}]}]})"));
  auto other = orvak::sim::SimDesktop::fromJson(orvak::json::parse(R"({"applications": [{"pid": 3, "windows": [{"ref": "w"}]}]})"));
  // Lookups with handles made afresh still find the set's entries, so hashing and equality follow
  // the element and not the handle object.
  std::unordered_set<ax::Element> seen{desktop->element("a"), desktop->element("b")};
  EXPECT_TRUE(seen.contains(desktop->element("a")));
  EXPECT_FALSE(seen.contains(desktop->element("w")));
  // The same ref in another desktop is a different element.
  EXPECT_NE(desktop->element("w"), other->element("w")) << "same place in another desktop is another element";
  // Default elements are equal to each other and unequal to any real element.
  EXPECT_EQ(ax::Element(), ax::Element());
  EXPECT_NE(ax::Element(), desktop->element("w"));
}

TEST(AXElementTest, HandlesOutliveTheDesktopObject) {
  // The handle is declared outside the scope so it still exists after the desktop object made
  // inside it is gone.
  ax::Element kept;
  {
    auto desktop = orvak::sim::SimDesktop::fromJson(
        orvak::json::parse(R"({"applications": [{"pid": 3, "windows": [{"ref": "w", "title": "Kept"}]}]})"));
    kept = desktop->element("w");
  }
  EXPECT_EQ(kept.attribute(ax::attr::title).value, ax::Value("Kept"));
}

TEST(AXElementTest, ConcurrentReadersAndAChangingSceneDoNotTrip) {
  auto desktop = orvak::sim::SimDesktop::fromJson(orvak::json::parse(
      R"({"applications": [{"pid": 3, "windows": [{"ref": "w", "children": [{"ref": "list", "role": "AXList"}]}]}]})"));
  const ax::Element list = desktop->element("list");
  // Three queues each read the list's children, and each child's value, 300 times while this
  // thread appends 100 children one at a time: 3 × 300 gives the 900 reads expected below.
  std::atomic<int> reads{0};
  std::vector<std::shared_ptr<orvak::dispatch::Queue>> queues;
  for (int q = 0; q < 3; ++q) {
    queues.push_back(orvak::dispatch::makeQueue("orvak.test.reader" + std::to_string(q)));
    queues.back()->async([&] {
      for (int i = 0; i < 300; ++i) {
        auto kids = list.attribute(ax::attr::children);
        if (kids.ok()) {
          for (const auto& k : *kids.value.as<ax::ElementList>()) (void)k.attribute(ax::attr::value);
        }
        ++reads;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    desktop->apply(orvak::json::parse(R"([{"appendChildren": "list", "children": [{"role": "AXStaticText", "value": "x"}]}])"));
  }
  // A sync with an empty block returns only after the queue has finished its earlier async work,
  // so the count is read after all readers are done.
  for (auto& q : queues) q->sync([] {});
  EXPECT_EQ(reads.load(), 900);
  // Each of the 100 applies appends exactly one child to the list.
  EXPECT_EQ(list.attribute(ax::attr::children).value.as<ax::ElementList>()->size(), 100u);
}
