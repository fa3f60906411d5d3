// Stage 2: which part of the window holds the reading matter.
#include <algorithm>
#include <cmath>

#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

namespace {

// Each list holds the ids of kept nodes, in node order, that pass one kind's test; a node may sit
// in several lists, and applyRules takes the first kind that is not empty, in its own order.
struct Candidates {
  std::vector<int> landmark, article, priority, webArea, documentEditor, presentation;
};

// True for any DOM class found in the vocabulary's priority set once lowercased, or for an id of
// "content" in any case.
bool hasPriorityClass(const AXNode& n) {
  const auto& v = vocabulary();
  if (n.domClasses) {
    for (const auto& c : *n.domClasses) {
      if (v.priorityClasses.contains(text::lowercase(c))) return true;
    }
  }
  return n.domId && text::lowercase(*n.domId) == "content";
}

Candidates findCandidates(const NodeTree& tree) {
  Candidates c;
  for (int i = 0; i < tree.size(); ++i) {
    if (!tree.kept(i)) continue;
    const AXNode& n = tree.node(i);
    const int chars = tree.subtreeChars(i);
    // Each kind needs its own amount of text under it: more than 199 characters for a main
    // landmark or a priority class, 49 for an article, 99 for a web area, and any at all for a
    // slide.
    if ((n.subrole == Subrole::landmarkMain || (n.domId && text::lowercase(*n.domId) == "main")) && chars > 199) {
      c.landmark.push_back(i);
    }
    if (n.subrole == Subrole::documentArticle && chars > 49) c.article.push_back(i);
    if (chars > 199 && hasPriorityClass(n)) c.priority.push_back(i);
    if (n.role == Role::webArea && chars > 99) c.webArea.push_back(i);
    if (n.subrole == Subrole::presentation && chars > 0) c.presentation.push_back(i);
    // An editor's document is a text area titled "Document content" whose own text is not that
    // title and holds at least 40 graphemes once trimmed.
    if (n.role == Role::textArea && n.title == "Document content" && n.text != "Document content" &&
        text::graphemeCount(text::trim(n.text.value_or(""))) > 39) {
      c.documentEditor.push_back(i);
    }
  }
  return c;
}

// Greatest subtree; the first in node order on ties.
int largest(const NodeTree& tree, const std::vector<int>& ids) {
  // The ids must not be empty; every caller checks first, and the strict comparison keeps the
  // earliest node on ties.
  int best = ids.front();
  for (int id : ids) {
    if (tree.subtreeChars(id) > tree.subtreeChars(best)) best = id;
  }
  return best;
}

int lowestCommonAncestor(const NodeTree& tree, const std::vector<int>& ids) {
  // Climbs from the first id until the candidate holds each of the others; reaching node 0 ends
  // the climb, so node 0 stands for the whole tree.
  int candidate = ids.front();
  for (std::size_t k = 1; k < ids.size(); ++k) {
    while (!tree.isAtOrBelow(ids[k], candidate)) {
      const int p = tree.parent(candidate);
      candidate = p < 0 ? 0 : p;
      if (candidate == 0) break;
    }
  }
  return candidate;
}

// The mail client shows a message as its header (the subject in a box of its own) above the
// message's body in a document of its own: the body is the region, the subject read first.
std::optional<Region> paneMessage(const NodeTree& tree, const Candidates& c, const PageModes& modes) {
  std::optional<std::string> subject;
  // The subject is the text, or else the title, of the first node whose DOM id is the configured
  // subject box.
  for (int i = 0; i < tree.size() && !subject; ++i) {
    const AXNode& n = tree.node(i);
    if (n.domId != modes.mailSubjectBox) continue;
    subject = n.text ? n.text : n.title;
  }
  // The region is the first web area, in node order, that has the message pane among its
  // ancestors.
  for (int area : c.webArea) {
    for (int up = tree.parent(area); up >= 0; up = tree.parent(up)) {
      if (tree.node(up).domId == modes.mailMessagePane) return Region{area, "mail-message", subject, {}};
    }
  }
  return std::nullopt;
}

// The rules are tried in a fixed order, and the first that yields ends the search: mail, editor
// document, slide, main landmark, article, priority class, PDF viewer, largest web area, then
// evidence.
Region applyRules(const NodeTree& tree, const Candidates& c, const PageModes& modes) {
  if (modes.mailApp && !modes.mailMessagePane.empty()) {
    if (auto message = paneMessage(tree, c, modes)) return *message;
  }
  if (modes.mailApp && !c.webArea.empty()) {
    for (int i = 0; i < tree.size(); ++i) {
      if (!tree.kept(i) || tree.node(i).role != Role::textArea) continue;
      if (auto subject = mailSubject(tree.node(i).text)) return {largest(tree, c.webArea), "mail-message", subject, {}};
    }
  }
  if (!c.documentEditor.empty()) return {largest(tree, c.documentEditor), "gdocs-document", {}, {}};
  // The slide shown, whatever text the panes beside it hold (the layouts' names, the slides' list).
  if (!c.presentation.empty()) return {largest(tree, c.presentation), "presentation", {}, {}};
  if (!c.landmark.empty()) {
    const int l = largest(tree, c.landmark);
    std::vector<int> inner;
    long sum = 0;
    for (int a : c.article) {
      if (tree.isAtOrBelow(a, l) && tree.subtreeChars(a) > 199) {
        inner.push_back(a);
        sum += tree.subtreeChars(a);
      }
    }
    if (!inner.empty()) {
      const int b = largest(tree, inner);
      const double chars = tree.subtreeChars(b);
      // An article wins over its landmark only if it holds at least half the landmark's text and
      // at least 80% of the large articles inside it: with a landmark of 1000 and articles of 600
      // and 100, 560 ≤ 600 picks the article; with 600 and 300, 720 > 600 keeps the landmark.
      if (chars >= 0.5 * tree.subtreeChars(l) && 0.8 * double(sum) <= chars) {
        return {b, "landmark-main>article", {}, {}};
      }
    }
    return {l, "landmark-main", {}, {}};
  }
  if (!c.article.empty()) {
    long total = 0;
    for (int a : c.article) total += tree.subtreeChars(a);
    const int b = largest(tree, c.article);
    // Several articles, none holding 60% of their total, are read together through their common
    // ancestor: with articles of 300, 300 and 200, 480 > 300 picks the ancestor.
    if (c.article.size() > 1 && 0.6 * double(total) > tree.subtreeChars(b)) {
      return {lowestCommonAncestor(tree, c.article), "articles-lca(" + std::to_string(c.article.size()) + ")", {}, {}};
    }
    return {b, "article", {}, {}};
  }
  if (!c.priority.empty()) return {largest(tree, c.priority), "priority-class", {}, {}};
  if (modes.pdf && !c.webArea.empty()) {
    // A browser's PDF viewer is a page of its own around the document's (Chromium's holds its
    // tool bar and the document in web areas nested one in the other): the document is the
    // innermost web area that holds nearly all of the text.
    const int outer = largest(tree, c.webArea);
    int inner = outer;
    // Each web area nested in the current pick that holds at least 80% of the outer one's text
    // replaces it, so with an outer area of 1000, a tool bar's area of 50 and a document's area of
    // 950, the document's is chosen.
    for (int w : c.webArea) {
      if (tree.isAtOrBelow(w, inner) && w != inner && tree.subtreeChars(w) >= 0.8 * tree.subtreeChars(outer)) inner = w;
    }
    return {inner, "pdf-webarea", {}, {}};
  }
  if (!c.webArea.empty()) return {largest(tree, c.webArea), "largest-webarea", {}, {}};
  return documentByEvidence(tree);
}

std::vector<char> regionPath(const NodeTree& tree, int region) {
  std::vector<char> path(std::size_t(tree.size()), 0);
  // The region and each of its ancestors are set here; the marking passes skip these nodes so that
  // the region is never marked away.
  for (int c = region; c >= 0; c = tree.parent(c)) path[std::size_t(c)] = 1;
  return path;
}

// Tall, narrow containers that hug a window edge and hold little next to the region.
void markSidebars(NodeTree& tree, const Frame& window, int region) {
  const double wx = window[0], ww = window[2], wh = window[3];
  const auto& roles = vocabulary().containerRoles;
  const auto path = regionPath(tree, region);
  // At least 0.5, so that with an empty region only containers with no text at all qualify.
  const double limit = 0.5 * std::max(tree.subtreeChars(region), 1);
  for (int i = 0; i < tree.size(); ++i) {
    const AXNode& n = tree.node(i);
    if (!tree.kept(i) || !n.frame || path[std::size_t(i)] || !roles.contains(n.role)) continue;
    const auto [x, y, w, h] = *n.frame;
    (void)y;
    if (!(w > 0 && h > 0)) continue;
    const bool hugsEdge = std::abs(x - wx) < 0.06 * ww || std::abs((x + w) - (wx + ww)) < 0.06 * ww;
    // In a window 1200 wide, a sidebar is narrower than 336, within 72 of the left or right edge,
    // and taller than 45% of the window.
    if (w < 0.28 * ww && h > 0.45 * wh && hugsEdge && tree.subtreeChars(i) <= limit) tree.setMark(i, "geometry:sidebar");
  }
  tree.refresh();
}

// Lists and groups that are mostly short links: menus, tag clouds, related-story lists.
void markLinkLists(NodeTree& tree, int region) {
  const int n = tree.size();
  std::vector<char> inLink(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const int p = tree.parent(i);
    // A parent's flag is read before its children's, so this relies on each parent coming before
    // its children in node order.
    inLink[std::size_t(i)] = tree.node(i).role == Role::link || (p >= 0 && inLink[std::size_t(p)]);
  }
  std::vector<int> linkChars(std::size_t(n), 0), linkCount(std::size_t(n), 0);
  // Walking backwards adds each node's sums into its parent's before the parent is reached; link
  // counts include nested links.
  for (int i = n - 1; i >= 0; --i) {
    if (tree.kept(i) && inLink[std::size_t(i)]) linkChars[std::size_t(i)] += tree.textChars(i);
    if (tree.node(i).role == Role::link) linkCount[std::size_t(i)] += 1;
    const int p = tree.parent(i);
    if (p >= 0) {
      linkChars[std::size_t(p)] += linkChars[std::size_t(i)];
      linkCount[std::size_t(p)] += linkCount[std::size_t(i)];
    }
  }
  const auto path = regionPath(tree, region);
  bool marked = false;
  for (int i = 0; i < n; ++i) {
    const auto& role = tree.node(i).role;
    if (!tree.kept(i) || path[std::size_t(i)] || (role != Role::list && role != Role::group)) continue;
    const int chars = tree.subtreeChars(i), links = linkChars[std::size_t(i)], count = linkCount[std::size_t(i)];
    // Ten links with 200 of a list's 250 characters are marked: 200 ≥ 175, and the integer average
    // of 20 is at most 39.
    if (count >= 3 && chars >= 1 && chars <= 2999 && links >= 0.7 * chars && links / count <= 39) {
      marked = tree.setMark(i, "link-dense") || marked;
    }
  }
  if (marked) tree.refresh();
}

int descend(const NodeTree& tree, int start) {
  int current = start;
  for (;;) {
    int best = -1;
    for (int child : tree.children(current)) {
      if (tree.kept(child) && (best < 0 || tree.subtreeChars(child) > tree.subtreeChars(best))) best = child;
    }
    // Steps into the kept child with the most text while it holds at least 80% of the current
    // node's; from 1000 to a child of 850 whose children hold 400 and 450, the walk stops at the
    // 850 node.
    if (best < 0 || tree.subtreeChars(current) < 1 || tree.subtreeChars(best) < 0.8 * tree.subtreeChars(current)) break;
    current = best;
  }
  return current;
}

}  // namespace

Region chooseRegion(NodeTree& tree, const std::optional<Frame>& windowFrame, const PageModes& modes) {
  // An empty tree gives a default region.
  if (tree.size() == 0) return {};
  Region region = applyRules(tree, findCandidates(tree), modes);
  // Sidebars are looked for only in windows wider than 600.
  if (windowFrame && (*windowFrame)[2] > 600) markSidebars(tree, *windowFrame, region.node);
  markLinkLists(tree, region.node);
  if (region.strategy == "mail-message") markMailChrome(tree, region.node);
  // Only the broad strategies narrow further, after the marking passes; a region named by a
  // specific rule is kept as chosen.
  if (region.strategy == "window" || region.strategy == "largest-webarea" || region.strategy == "pdf-webarea" ||
      region.strategy == "scrolled-view") {
    const int to = descend(tree, region.node);
    if (to != region.node) {
      region.node = to;
      region.strategy += "+descend";
    }
  }
  return region;
}

}  // namespace orvak::Cleaner::detail
