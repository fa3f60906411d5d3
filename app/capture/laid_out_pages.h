// Whether a PDF viewer that lays its document out a part at a time has done so for what a walk
// shows. Chromium's viewer gives the accessibility service the pages one after another as it loads
// them, building again the tree it gave before; Firefox's draws a page's text as the page nears
// its view, and draws it again when the pages change size. A walk taken meanwhile meets a page in
// one of its parts and misses it in another: with no page beside it to tell its foot for one, the
// foot is read. Under load, a request the viewer leaves unanswered cuts its element out of the walk
// (a page's text, or the rest of it): the page before looks like the last one drawn, and the next
// page's running head, reached alone, like the document's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/capture/ax_walker.h"

namespace orvak::LaidOutPages {

// What a walk shows of the viewer's layout, to compare with another walk's: two walks in a row
// that show the same, the viewer has done laying out what they show.
struct Layout {
  std::size_t nodes = 0;
  std::int64_t chars = 0;

  bool operator==(const Layout&) const = default;
};

Layout of(const WalkResult& walk);

// Whether `walk` was cut where a request went unanswered, with its time budget (`budgetMs`) not
// spent: walked again, it may well be whole. A walk that spent its budget would take as long again.
bool cutWhereUnanswered(const WalkResult& walk, double budgetMs);

// Whether the document goes on past the text a walk of a part of it took (AXWalker::TextPart): the
// walk stopped at the part's end, or pages after its last text have none yet. Evince fills a long
// document's pages in as it draws them, and those far from the view for a while after they show:
// the pages beside the last one with text (of its kind, at its depth), with no text of their own.
bool partFollows(const WalkResult& walk);

// The first page after `page` in `walk` with no text yet (of its kind, at its depth); none.
std::optional<ax::Element> firstUnfilledAfter(const WalkResult& walk, const ax::Element& page);

}  // namespace orvak::LaidOutPages
