/*
 * Tests PageTitle::clean, which strips a window title of the app's name, site suffixes, separators
 * and mail addresses, and PageTitle::bounded, which cuts long titles to kMaxTitleBytes between
 * whole characters. The clean cases run as a parameterised suite whose instances are named by each
 * case's name field.
 */
#include "core/page/page_title.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace {

struct TitleCase {
  const char* name;
  std::string title;
  std::string app;
  // A site suffix naming the host is cut only when this address has a scheme and the suffix is
  // longer than two letters, as the host cases show.
  std::optional<std::string> url;
  std::string expected;
};

// Shown by the test runner instead of the raw bytes of the case.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// An empty fixture; each test takes its input only from GetParam.
class PageTitleClean : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PageTitleClean, Cleans) {
  const TitleCase& c = GetParam();
  EXPECT_EQ(orvak::PageTitle::clean(c.title, c.app, c.url), c.expected) << c.title;
}

// The cases show the app name cut wherever it stands as a whole word, at most two trailing site
// parts dropped, an address-only title falling back to the app name or to Untitled, and stray
// separators and runs of spaces trimmed; the last argument names each instance after its case, so
// names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    PageTitle, PageTitleClean,
    ::testing::Values(
        TitleCase{"browser_then_site", "Budget 2025 - Google Docs - Google Chrome", "Google Chrome",
             "https://docs.google.com/document/d/1", "Budget 2025"},
        TitleCase{"application_name_cut_wherever_it_stands", "Notes \u2014 Preview \u2014 page 3", "Preview", std::nullopt,
             "Notes"},
        TitleCase{"browser_not_cut_inside_a_longer_word", "Song - Arcade Fire", "Spotify", std::nullopt,
             "Song - Arcade Fire"},
        TitleCase{"browser_cut_before_non_letter", "Home - Arc (2)", "Arc", std::nullopt, "Home"},
        TitleCase{"mailbox_address_and_site", "Inbox (3) - jane@example.com - Gmail", "Safari",
             "https://mail.google.com/mail/u/0", "Inbox (3)"},
        TitleCase{"address_only_falls_back_to_app", "jane@example.com", "Mail", std::nullopt, "Mail"},
        TitleCase{"address_only_without_app", "  jane@example.com \n", "", std::nullopt, "Untitled"},
        TitleCase{"address_inside_title_removed", "Re: plans from bob@example.com today", "Mail", std::nullopt,
             "Re: plans from today"},
        TitleCase{"at_most_two_site_suffixes", "Story - a.com | b.org \u00B7 c.com", "Firefox", std::nullopt, "Story - a.com"},
        TitleCase{"site_name_any_case", "Cats \u2013 youtube", "Firefox", std::nullopt, "Cats"},
        TitleCase{"site_named_by_host", "Great Post | The Verge", "Firefox", "https://www.theverge.com/x", "Great Post"},
        TitleCase{"site_name_kept_on_other_host", "Great Post | The Verge", "Firefox", "https://example.com/x",
             "Great Post | The Verge"},
        TitleCase{"short_tail_not_matched_by_host", "Page - ab", "Firefox", "https://ab.com/", "Page - ab"},
        TitleCase{"no_host_without_scheme", "Great Post | The Verge", "Firefox", "theverge.com/x", "Great Post | The Verge"},
        TitleCase{"separator_at_start_never_cut", "jane@example.com - Reddit", "Firefox", std::nullopt, "Reddit"},
        TitleCase{"debris_and_spaces", "|  Weekly   report \u00B7", "Firefox", std::nullopt, "Weekly report"},
        TitleCase{"nothing_to_clean", "A plain title", "", std::nullopt, "A plain title"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A title of any length comes out at most kMaxTitleBytes long, cut between whole characters and
// ending in "…" when it was cut.
TEST(PageTitleBounded, KeepsShortTitlesAndCutsLongOnesBetweenCharacters) {
  using orvak::PageTitle::bounded;
  using orvak::PageTitle::kMaxTitleBytes;
  const std::string ellipsis = "\u2026";
  // room is the bytes left for text once the three-byte ellipsis is kept for a title that was cut.
  const std::size_t room = kMaxTitleBytes - ellipsis.size();
  struct Case {
    const char* name;
    std::string title;
    std::string expected;
  };
  const std::string eAcute = "e\u0301";  // two scalars, one character
  const Case cases[] = {
      {"short", "Rivers of the north", "Rivers of the north"},
      {"empty", "", ""},
      {"exactly the bound", std::string(kMaxTitleBytes, 'a'), std::string(kMaxTitleBytes, 'a')},
      {"one byte over", std::string(kMaxTitleBytes + 1, 'a'), std::string(room, 'a') + ellipsis},
      {"a megabyte", std::string(1 << 20, 'b'), std::string(room, 'b') + ellipsis},
      // Three-byte characters: the last whole one before the room.
      {"CJK", [] {
         std::string s;
         // 400 three-byte characters, 1200 bytes, so the title must be cut whatever the bound.
         for (int i = 0; i < 400; ++i) s += "\u6CB3";
         return s;
       }(),
       [&] {
         std::string s;
         // The expectation keeps (room + 1) / 3 - 1 whole characters, so no three-byte character
         // is ever split at the cut.
         for (std::size_t i = 0; i < (room + 1) / 3 - 1; ++i) s += "\u6CB3";
         return s + ellipsis;
       }()},
      // A character of two scalars across the room: kept whole or not at all.
      {"marks across the cut", std::string(room - 1, 'c') + eAcute + std::string(500, 'c'),
       std::string(room - 1, 'c') + ellipsis},
      {"one character longer than the bound", "x" + [] {
         // One letter with 300 combining marks is a single character longer than the bound, so
         // nothing of it fits and only the ellipsis is left.
         std::string marks;
         for (int i = 0; i < 300; ++i) marks += "\u0301";
         return marks;
       }(),
       ellipsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = bounded(c.title);
    EXPECT_EQ(out, c.expected);
    // Every output, cut or not, must fit in kMaxTitleBytes.
    EXPECT_LE(out.size(), kMaxTitleBytes);
  }
}
