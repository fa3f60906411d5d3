// Stage 2's last rule: a window with no page, article, landmark or online editor's document in it.
// Most programs a reader reads in are of no kind Orvak knows, so the document is found by what the
// tree says of it rather than by the program's name: a text area (an editor's text, a terminal's
// screen, a viewer's page) or a scrolled view holds it, and of those the one holding the most text.
// The program's furniture (tool bars, menus, status bars, bars asking something over the
// document) is marked before this rule and weighs nothing here. A window in which no such region
// holds most of the text (a form, a settings window) is read whole, as before.
#include <string>
#include <vector>

#include "core/page/cleaner_stages.h"

namespace orvak::Cleaner::detail {

namespace {

// The largest region must hold most of the window's text; else it is a part of the window among
// others (a box for a note in a form, a field in a document) rather than what the window shows.
constexpr double kDocumentShare = 0.5;

bool isTextArea(const AXNode& n) { return n.role == Role::textArea; }
bool isScrolledView(const AXNode& n) { return n.role == Role::scrollArea; }

std::string kindOf(const AXNode& n) { return isTextArea(n) ? "text area" : "scrolled view"; }

std::string described(const NodeTree& tree, int i) {
  return kindOf(tree.node(i)) + " #" + std::to_string(tree.node(i).id) + " (" + std::to_string(tree.subtreeChars(i)) +
         " characters)";
}

// Whether `a` beats `b`: more text; on a tie the text area, which is the document itself rather
// than the view around it; then the first in node order.
bool beats(const NodeTree& tree, int a, int b) {
  if (tree.subtreeChars(a) != tree.subtreeChars(b)) return tree.subtreeChars(a) > tree.subtreeChars(b);
  return isTextArea(tree.node(a)) && !isTextArea(tree.node(b));
}

}  // namespace

Region documentByEvidence(const NodeTree& tree) {
  const int total = tree.size() > 0 ? tree.subtreeChars(0) : 0;
  if (total < 1) return {0, "window", {}, "nothing in the window holds text to read"};
  std::vector<int> candidates;
  for (int i = 1; i < tree.size(); ++i) {
    const AXNode& n = tree.node(i);
    if (tree.kept(i) && tree.subtreeChars(i) > 0 && (isTextArea(n) || isScrolledView(n))) candidates.push_back(i);
  }
  const std::string window = " of the window's " + std::to_string(total) + " characters";
  if (candidates.empty()) return {0, "window", {}, "no text area or scrolled view holds text: the window is read"};
  int best = candidates.front();
  for (int c : candidates) {
    if (beats(tree, c, best)) best = c;
  }
  // The runner-up the choice was made against: the largest region that is neither inside the
  // chosen one nor around it.
  int next = -1;
  for (int c : candidates) {
    if (tree.isAtOrBelow(c, best) || tree.isAtOrBelow(best, c)) continue;
    if (next < 0 || beats(tree, c, next)) next = c;
  }
  std::string why = described(tree, best) + window;
  if (next >= 0) why += "; next: " + described(tree, next);
  if (tree.subtreeChars(best) <= kDocumentShare * total) {
    return {0, "window", {}, "the largest region, " + why + ", holds too little: the window is read"};
  }
  return {best, isTextArea(tree.node(best)) ? "text-area" : "scrolled-view", {}, why};
}

}  // namespace orvak::Cleaner::detail
