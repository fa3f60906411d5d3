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
#pragma once

#include <optional>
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

// Whether each of `lines` (in reading order, the lines of one page together) is a running line.
std::vector<bool> runningLines(const std::vector<PageLine>& lines);

// A page's number as printed on a line of its own: digits, perhaps between dashes ("14", "-2-",
// "— 3 —"), or a roman numeral ("xii").
bool isPageNumberLine(std::string_view line);

}  // namespace orvak::Cleaner
