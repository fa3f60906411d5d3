/*
 * Builds the cleaner's shared working state: the reason keys that drop counters group by, the page
 * modes taken from a reading profile and the page address, and the NodeTree that holds parents,
 * children, text sizes and marks by node position. Marks go in through setMark; refresh then
 * derives each node's nearest marked node at or above it and each subtree's kept characters. Any
 * read of markedBy, kept, effectiveMark or subtreeChars needs refresh to have run after the last
 * setMark, or it sees stale values.
 */
#include <algorithm>
#include "core/page/cleaner_stages.h"

#include "core/page/cleaner.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

// Example: "class:advert" gives "class"; a mark without a colon is its own key.
std::string_view reasonKey(std::string_view mark) {
  const auto colon = mark.find(':');
  return colon == std::string_view::npos ? mark : mark.substr(0, colon);
}

// Missing keys start at zero through map's operator[], so the first drop of a reason creates its
// entries.
void DropCounters::add(std::string_view mark, int charCount, int pieceCount) {
  const std::string key(reasonKey(mark));
  chars[key] += charCount;
  pieces[key] += pieceCount;
}

void DropCounters::addChars(std::string_view mark, int charCount) { chars[std::string(reasonKey(mark))] += charCount; }

PageModes PageModes::from(const ReadingProfile& profile, const std::optional<std::string>& url) {
  PageModes m;
  m.pdf = profile.pdfText;
  m.mailApp = profile.mailApp;
  if (profile.mailPane) {
    m.mailSubjectBox = profile.mailPane->subjectBox;
    m.mailMessagePane = profile.mailPane->messagePane;
    m.mailStatusBar = profile.mailPane->statusBar;
  }
  m.pageReader = profile.pageReader;
  m.mailPage = isMail(url);
  m.quotedReplyCut = profile.quotedReplyCut;
  m.recurringTextIsFurniture = profile.recurringTextIsFurniture;
  m.caretIsReadingPlace = profile.caretIsReadingPlace;
  m.textsAreParagraphs = profile.textsAreParagraphs;
  m.cutTextsEndAtWraps = profile.cutTextsEndAtWraps;
  m.drawsPagesNearView = profile.drawsPagesNearView;
  m.textGoesOn = profile.showsPartOfDocument;
  // A webmail marker anywhere in the address, as a plain substring, turns the quoted-reply cut on
  // even where the profile left it off; it never turns it off.
  if (url) {
    for (const auto& marker : vocabulary().webmailMarkers) {
      if (url->find(marker) != std::string::npos) m.quotedReplyCut = true;
    }
  }
  return m;
}

NodeTree::NodeTree(const std::vector<AXNode>& nodes, bool textsAreParagraphs, bool cutTextsEndAtWraps)
    : nodes_(nodes),
      textsAreParagraphs_(textsAreParagraphs),
      cutTextsEndAtWraps_(cutTextsEndAtWraps),
      parent_(nodes.size(), -1),
      children_(nodes.size()),
      textChars_(nodes.size(), 0),
      marks_(nodes.size()),
      markedBy_(nodes.size(), -1),
      subtreeChars_(nodes.size(), 0) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& p = nodes[i].parent;
    // Only a non-negative parent earlier in the list is kept, so each parent index is below its
    // child's; refresh's single forward and backward passes rely on this, and children lists come
    // out in node order.
    if (p && *p >= 0 && std::size_t(*p) < i) {
      parent_[i] = int(*p);
      children_[std::size_t(*p)].push_back(int(i));
    }
    if (nodes[i].text) textChars_[i] = int(text::graphemeCount(*nodes[i].text));
  }
}

bool NodeTree::setMark(int i, std::string mark) {
  auto& m = marks_[std::size_t(i)];
  // First mark wins; a later one is refused and the caller learns so from false.
  if (m) return false;
  m = std::move(mark);
  return true;
}

const std::optional<std::string>& NodeTree::effectiveMark(int i) const {
  // A shared empty optional, so an unmarked node can still be answered with a reference.
  static const std::optional<std::string> none;
  const int by = markedBy(i);
  return by < 0 ? none : marks_[std::size_t(by)];
}

void NodeTree::refresh() {
  const int n = size();
  // Forward pass: a parent precedes its child, so its markedBy is already final; a node's own mark
  // takes precedence over any ancestor's.
  for (int i = 0; i < n; ++i) {
    if (marks_[std::size_t(i)]) {
      markedBy_[std::size_t(i)] = i;
    } else {
      const int p = parent_[std::size_t(i)];
      markedBy_[std::size_t(i)] = p < 0 ? -1 : markedBy_[std::size_t(p)];
    }
  }
  std::fill(subtreeChars_.begin(), subtreeChars_.end(), 0);
  // Backward pass: every child is finished before its parent adds it in. Only kept nodes add their
  // own text, so a node under a mark, and with it its whole subtree, counts 0.
  for (int i = n - 1; i >= 0; --i) {
    if (kept(i)) subtreeChars_[std::size_t(i)] += textChars_[std::size_t(i)];
    const int p = parent_[std::size_t(i)];
    if (p >= 0) subtreeChars_[std::size_t(p)] += subtreeChars_[std::size_t(i)];
  }
}

bool NodeTree::isAtOrBelow(int i, int ancestor) const {
  // Ends because parent indexes strictly decrease until -1.
  for (int c = i; c >= 0; c = parent_[std::size_t(c)]) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace orvak::Cleaner::detail
