// The cleaner on a generated news page: navigation, a long article with headings, inline links,
// figures and share bars, link-list sidebars and a footer, with frames for a 1,400 x 900 window.
#include <benchmark/benchmark.h>

#include <map>

#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"

namespace {

using orvak::AXNode;
using orvak::Frame;
using orvak::Role;

// Builds a news page as a flat vector of nodes in which every parent comes before its children and
// each node's id equals its index.
class PageGenerator {
 public:
  // The fixed part holds 30 nodes. The loop checks the count only between sections, and a section
  // adds 51 nodes (a sidebar list adds 17 more), so the page can pass targetNodes by up to 67.
  explicit PageGenerator(int targetNodes) {
    add(-1, Role::window, {}, Frame{0, 0, 1400, 900});
    const int web = add(0, Role::webArea, {}, Frame{0, 60, 1400, 840});
    const int nav = add(web, Role::group, {}, Frame{0, 60, 1400, 40});
    nodes_[std::size_t(nav)].subrole = orvak::Subrole::landmarkNavigation;
    for (int k = 0; k < 12; ++k)
      addText(add(nav, Role::link, {}, Frame{k * 100.0, 60, 90, 20}), "Section " + std::to_string(k));
    const int main = add(web, Role::group, {}, Frame{200, 100, 900, 800});
    nodes_[std::size_t(main)].subrole = orvak::Subrole::landmarkMain;
    const int article = add(main, Role::group, {}, Frame{200, 100, 900, 800});
    nodes_[std::size_t(article)].subrole = orvak::Subrole::documentArticle;
    const int side = add(web, Role::group, {}, Frame{1150, 100, 250, 800});
    while (int(nodes_.size()) < targetNodes) {
      section(article);
      if (section_ % 10 == 0) sidebarList(side);
    }
  }
  const std::vector<AXNode>& nodes() const { return nodes_; }

 private:
  // A parent of -1 makes a root. Otherwise the parent must already be in nodes_, because its depth
  // is read and its childCount is raised here.
  int add(int parent, Role role, std::optional<std::string> text, std::optional<Frame> frame) {
    AXNode n;
    n.id = std::int64_t(nodes_.size());
    if (parent >= 0) {
      n.parent = parent;
      n.depth = nodes_[std::size_t(parent)].depth + 1;
      nodes_[std::size_t(parent)].childCount += 1;
    }
    n.role = role;
    n.text = std::move(text);
    n.frame = frame;
    nodes_.push_back(std::move(n));
    return int(nodes_.size() - 1);
  }
  // Each text moves y_ down by 18, so texts stack in reading order inside the window's column.
  int addText(int parent, std::string text) {
    y_ += 18;
    return add(parent, Role::staticText, std::move(text), Frame{220, y_, 860, 16});
  }
  // The seed and counter are members, so equal page sizes always give identical text. The counter
  // keeps each sentence distinct, and the accented and curly-quoted words give the grapheme count
  // something other than ASCII.
  std::string sentence() {
    static const char* words[] = {"the", "council", "agreed", "on", "a", "new", "plan", "for", "river", "crossings",
                                  "while", "residents", "asked", "about", "costs", "and", "the", "timetable",
                                  "caf\u00e9", "“quietly”", "engineers", "said", "it", "would", "take", "years"};
    std::string s = "Item " + std::to_string(counter_++) + ":";
    for (int k = 0; k < 3; ++k) {
      // Linear congruential step with unsigned wraparound; the high bits pick one of the 26 words.
      seed_ = seed_ * 1103515245u + 12345u;
      s += ' ';
      s += words[(seed_ >> 16) % std::size(words)];
    }
    return s + ".";
  }
  void section(int article) {
    ++section_;
    // y_ moves down before the frame is built, so the heading sits 30 below the previous text.
    const int heading = add(article, Role::heading, {}, Frame{220, y_ += 30, 860, 28});
    addText(heading, "Chapter " + std::to_string(section_) + " of the long report");
    for (int p = 0; p < 6; ++p) {
      const int para = add(article, Role::group, {}, Frame{220, y_ += 12, 860, 60});
      for (int s = 0; s < 3; ++s) {
        addText(para, sentence());
        // An unframed inline link follows the second sentence of each paragraph.
        if (s == 1) addText(add(para, Role::link, {}, std::nullopt), "a linked phrase");
      }
    }
    // An unframed share bar, marked only by its DOM class.
    const int share = add(article, Role::group, {}, std::nullopt);
    nodes_[std::size_t(share)].domClasses = std::vector<std::string>{"share-bar"};
    for (const char* label : {"Share", "Tweet", "Email"}) addText(add(share, Role::button, {}, std::nullopt), label);
    const int figure = add(article, Role::figure, {}, Frame{220, y_ += 10, 860, 300});
    // The image sits inside an unframed group inside the figure; the caption goes in a second
    // group.
    add(add(figure, Role::group, {}, std::nullopt), Role::image, {}, Frame{220, y_, 860, 280});
    addText(add(figure, Role::group, {}, std::nullopt), "Photo: A bridge at dusk, section " + std::to_string(section_));
    addText(article, "4 min read");
  }
  void sidebarList(int side) {
    const int list = add(side, Role::list, {}, Frame{1150, 100, 250, 800});
    for (int k = 0; k < 8; ++k) addText(add(list, Role::link, {}, std::nullopt), "Popular story " + std::to_string(k));
  }

  std::vector<AXNode> nodes_;
  double y_ = 100;
  int section_ = 0;
  int counter_ = 0;
  unsigned seed_ = 7;
};

// Generates each size once and caches it, so generation stays outside the timed loops and both
// benchmarks read the same page. std::map keeps the returned reference valid when other sizes are
// added.
const std::vector<AXNode>& page(int nodes) {
  static std::map<int, std::vector<AXNode>> pages;
  auto& p = pages[nodes];
  if (p.empty()) p = PageGenerator(nodes).nodes();
  return p;
}

void setCounters(benchmark::State& state, const std::vector<AXNode>& nodes) {
  long chars = 0;
  // Counts graphemes rather than bytes, across every node that has text.
  for (const auto& n : nodes) chars += n.text ? long(orvak::text::graphemeCount(*n.text)) : 0;
  state.counters["nodes"] = double(nodes.size());
  state.counters["chars"] = double(chars);
}

// Times marking and region choice without the rest of the cleaner. The NodeTree is built inside
// the loop, so its construction is part of the cost.
void BM_MarkAndRegion(benchmark::State& state) {
  namespace detail = orvak::Cleaner::detail;
  const auto& nodes = page(int(state.range(0)));
  const auto modes = detail::PageModes::from(orvak::profileFor("org.gnome.Epiphany", "https://news.example/story"), "https://news.example/story");
  for (auto _ : state) {
    detail::NodeTree tree(nodes);
    detail::markNodes(tree, modes);
    auto region = detail::chooseRegion(tree, Frame{0, 0, 1400, 900}, modes);
    benchmark::DoNotOptimize(region);
  }
  setCounters(state, nodes);
}
BENCHMARK(BM_MarkAndRegion)->Arg(15000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

// The reading profile is looked up inside the loop, so each iteration includes that lookup.
void BM_Clean(benchmark::State& state) {
  const auto& nodes = page(int(state.range(0)));
  for (auto _ : state) {
    auto result = orvak::Cleaner::clean(nodes, Frame{0, 0, 1400, 900}, orvak::profileFor("org.gnome.Epiphany", "https://news.example/story"), "https://news.example/story");
    benchmark::DoNotOptimize(result);
  }
  setCounters(state, nodes);
}
BENCHMARK(BM_Clean)->Arg(15000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
