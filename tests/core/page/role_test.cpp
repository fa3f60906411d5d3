#include "core/page/role.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace orvak {
namespace {

// Every value from the first after unknown until the table runs out (an index past the table
// names itself "?").
template <class E>
std::set<std::string> everyName(E (*named)(std::string_view)) {
  std::set<std::string> names;
  for (int i = 1;; ++i) {
    const auto value = static_cast<E>(i);
    const std::string_view n = name(value);
    if (n == "?") break;
    EXPECT_EQ(named(n), value) << n;
    EXPECT_TRUE(n.starts_with("AX")) << n;
    EXPECT_TRUE(names.insert(std::string(n)).second) << n << " named twice";
  }
  return names;
}

TEST(RoleTest, EveryNameReadsBackAsItsValue) {
  const auto roles = everyName<Role>(roleNamed);
  const auto subroles = everyName<Subrole>(subroleNamed);
  EXPECT_EQ(roles.size(), 47u);
  EXPECT_EQ(subroles.size(), 21u);
  // Names the dumps already hold, spelled as they are stored.
  for (const char* stored : {"AXStaticText", "AXWebArea", "AXSecureTextField", "AXGroup", "AXWindow"}) {
    EXPECT_TRUE(roles.contains(stored)) << stored;
  }
  for (const char* stored : {"AXApplicationDialog", "AXLandmarkMain", "AXDocumentArticle", "AXStandardWindow"}) {
    EXPECT_TRUE(subroles.contains(stored)) << stored;
  }
}

TEST(RoleTest, UnknownNamesReadAsUnknownAndWriteAsQuestionMark) {
  for (const char* unknown : {"?", "", "AXApplicationDailog", "axstatictext", "AXStaticText ", "AXLandmarkMain"}) {
    EXPECT_EQ(roleNamed(unknown), Role::unknown) << unknown;
  }
  for (const char* unknown : {"?", "", "AXStaticText", "AXLandmarkMain2", "AXSecur"}) {
    EXPECT_EQ(subroleNamed(unknown), Subrole::unknown) << unknown;
  }
  // A program's own word for a protected field is never taken for an ordinary one.
  for (const char* secure : {"AXsEcUrEtExTfIeLd", "AXSecureField", "SecureNote", "secure"}) {
    EXPECT_EQ(subroleNamed(secure), Subrole::secureTextField) << secure;
  }
  EXPECT_EQ(name(Role::unknown), "?");
  EXPECT_EQ(name(Subrole::unknown), "?");
  EXPECT_EQ(name(static_cast<Role>(250)), "?");
}

TEST(RoleTest, NamesSharedByARoleAndASubroleReadInBoth) {
  for (const char* both : {"AXSearchField", "AXTabButton", "AXSecureTextField"}) {
    EXPECT_NE(roleNamed(both), Role::unknown) << both;
    EXPECT_NE(subroleNamed(both), Subrole::unknown) << both;
  }
}

}  // namespace
}  // namespace orvak
