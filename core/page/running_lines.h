// A PDF's running heads and feet: the lines printed at the top or the foot of every page (a
// document's title, "Page 7", "Not for circulation", a bare page number, "xii"), which a viewer
// gives among the page's text and which would otherwise be read on every page, often inside a
// sentence that runs over the page's end.
//
// A line is a running line when it stands among the first or last lines of its page and a line of
// the same shape (the same words, its numbers aside) stands there on other pages too:
// - with numbers that change, on at least two pages, each number that changes advancing with the
//   pages (by 1 from one page to the next, by 2 between the left-hand pages of a book);
// - with the same text, on at least three pages.
// A line of a running shape whose numbers follow its pages is running wherever on its page it
// stands: a viewer may give a page's foot between the page's columns. Where the pages are
// numbered by such lines, a text at the edges of two pages suffices ("Trust papers" above the
// text of pages 2 and 3, a viewer having drawn no more) when every page given from the first of
// them on holds it (or every other one, for a left-hand or a right-hand page's head), and so does
// a text printed on the line of a running line ("Not for circulation" beside "Page 1").
// A heading that happens to open two pages, numbered or not, or chapters numbered one after
// another that each open a page ("Chapter 1" three pages before "Chapter 2"), is no running line.
//
// A viewer that gives its document a few pages at a time (the browsers' viewers, adding or drawing
// pages as the read goes on) may give a part that holds a page or two, too few to tell its head
// from its text: what the parts before it showed to run holds on its pages too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvak::Cleaner {

struct PageLine {
  int page = 0;  // the index of the page the line is printed on, counted in the document
  std::string_view text;
  // The top of the line on screen, when the viewer tells it for this line alone: the parts of a
  // head or a foot set apart on one printed line are given as lines of their own.
  std::optional<double> top;
};

// The shape of a line found running, as the parts of a read after it are told: its words in the
// order of the alphabet, each number as "#"; and each number's value, printed alike on every page,
// or, where it follows the pages (`followsPages`), its difference from the page's index.
struct RunningShape {
  std::string words;
  std::vector<int> numbers;
  std::vector<bool> followsPages;

  bool operator==(const RunningShape&) const = default;
};

// Whether each of `lines` (in reading order, the lines of one page together) is a running line.
// `known`: the shapes earlier parts of the document showed to run, running here too, wherever
// their lines stand. `found`, when given, gets every shape known to run after these lines, those
// of `known` included.
std::vector<bool> runningLines(const std::vector<PageLine>& lines, const std::vector<RunningShape>& known = {},
                               std::vector<RunningShape>* found = nullptr);

// A page's number as printed on a line of its own: digits, perhaps between dashes ("14", "-2-",
// "— 3 —"), or a roman numeral ("xii").
bool isPageNumberLine(std::string_view line);

}  // namespace orvak::Cleaner
