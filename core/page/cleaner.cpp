// The cleaning pipeline: each stage works on what the ones before it left.
#include "core/page/cleaner.h"

#include "core/page/cleaner_stages.h"
#include "core/page/drawn_pages.h"

namespace orvak::Cleaner {

namespace {

std::string describeRegion(const AXNode& n) {
  std::string s = "#" + std::to_string(n.id) + " " + std::string(name(n.role));
  if (n.subrole) s += "/" + std::string(name(*n.subrole));
  return s + " depth=" + std::to_string(n.depth);
}

// The nodes a cleaning takes: all of them, or, on a page holding more than kMaxTextBytes of text,
// those up to that much text, the last one cut. What is left out is counted in `dropped`. Nodes
// come parent first, so leaving out the tail keeps every kept node's parent.
const std::vector<AXNode>& withinTextLimit(const std::vector<AXNode>& nodes, std::vector<AXNode>& kept,
                                           detail::DropCounters& dropped) {
  std::size_t bytes = 0;
  std::size_t last = 0;
  for (; last < nodes.size(); ++last) {
    const auto& t = nodes[last].text;
    if (t && bytes + t->size() > kMaxTextBytes) break;
    if (t) bytes += t->size();
  }
  if (last == nodes.size()) return nodes;
  kept.assign(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  std::string& cut = *kept.back().text;
  const std::string_view rest = std::string_view(cut).substr(text::cutPoint(cut, kMaxTextBytes - bytes));
  int chars = text::graphemeCount(rest);
  int pieces = rest.empty() ? 0 : 1;
  cut.resize(cut.size() - rest.size());
  if (cut.empty()) kept.back().text.reset();
  for (std::size_t i = last + 1; i < nodes.size(); ++i) {
    if (!nodes[i].text) continue;
    chars += text::graphemeCount(*nodes[i].text);
    ++pieces;
  }
  dropped.add("text-limit", chars, pieces);
  return kept;
}

}  // namespace

CleanResult clean(const std::vector<AXNode>& allNodes, const std::optional<Frame>& windowFrame,
                  const ReadingProfile& profile, const std::optional<std::string>& url,
                  const std::vector<RunningShape>& knownRunning) {
  using namespace detail;
  PageModes modes = PageModes::from(profile, url);
  modes.knownRunning = knownRunning;
  DropCounters dropped;
  std::vector<AXNode> kept;
  const std::vector<AXNode>& nodes = withinTextLimit(allNodes, kept, dropped);
  // A viewer that has drawn its last page shows the document's end: nothing goes on past the text.
  if (modes.drawsPagesNearView && DrawnPages::lastPageDrawn(nodes)) modes.textGoesOn = false;

  NodeTree tree(nodes, modes.textsAreParagraphs, modes.cutTextsEndAtWraps);
  markNodes(tree, modes);
  const Region region = chooseRegion(tree, windowFrame, modes);

  std::vector<RunningShape> runningLines = knownRunning;
  auto pieces = filterPieces(collectPieces(tree, region.node, modes, dropped, &runningLines), tree, dropped);
  const int keptPieces = int(pieces.size());

  auto [paras, hasGeometry] =
      buildParagraphs(tree, pieces, region.node, windowFrame, dropped, modes.recurringTextIsFurniture);
  pieces.clear();
  dropKicker(paras, region.strategy, dropped);
  filterParagraphs(paras, region.strategy, modes.mailPage, dropped);
  if (modes.mailApp && !region.mailSubject) readHeaderBlock(paras, dropped);
  putSubjectFirst(paras, region.mailSubject);

  Layout text = layout(paras);
  std::optional<int> visibleParagraphs;
  if (hasGeometry) {
    visibleParagraphs = int(std::count_if(paras.begin(), paras.end(), [](const Para& p) { return p.visible; }));
  }
  if (modes.pageReader && region.strategy.find("gdocs") == std::string::npos) {
    cutBackMatter(paras, text, !modes.pdf, dropped);
  }
  if (modes.quotedReplyCut) cutQuotedReply(paras, text, dropped);

  Stretches stretches = finish(paras, text, hasGeometry, modes.caretIsReadingPlace);

  CleanResult r;
  r.chars = text::graphemeCount(text.text);
  r.text = std::move(text.text);
  if (!nodes.empty()) {
    r.region = describeRegion(nodes[std::size_t(region.node)]);
    r.regionNodeId = int(nodes[std::size_t(region.node)].id);
  }
  r.regionStrategy = region.strategy;
  r.regionWhy = region.why;
  r.droppedCharsByReason = std::move(dropped.chars);
  r.droppedPiecesByReason = std::move(dropped.pieces);
  r.keptPieces = keptPieces;
  r.score = ContentScorer::score(r.text);
  r.start = stretches.start;
  r.start.visibleParagraphs = visibleParagraphs;
  r.visibleSpans = std::move(stretches.visibleSpans);
  r.spans = std::move(stretches.spans);
  r.headingStarts = std::move(stretches.headingStarts);
  r.runningLines = std::move(runningLines);
  return r;
}

}  // namespace orvak::Cleaner
