// The cleaner on node lists made from bytes: a tree in walk order (a parent before its children,
// id == index, node 0 the window) whose roles, texts, frames and classes the bytes choose. The
// cleaner must return, and its spans must lie inside its text.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/page/ax_node.h"
#include "core/page/cleaner.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"

namespace {

using namespace orvak;

// Roles the bytes choose among for every node after the first. Role::window is not here, so node 0
// stays the only window.
constexpr std::array kRoles = {Role::group,     Role::staticText,      Role::heading,  Role::link,
                               Role::list,      Role::webArea,         Role::textArea, Role::button,
                               Role::image,     Role::table,           Role::toolbar,  Role::scrollArea,
                               Role::textField, Role::secureTextField, Role::menuItem, Role::searchField,
                               Role::figure,    Role::checkBox,        Role::unknown};
// Subroles go to about one node in six, since ConsumeIntegralInRange(0, 5) == 0 holds for one
// value of six.
constexpr std::array kSubroles = {
    Subrole::landmarkMain,          Subrole::landmarkNavigation, Subrole::landmarkBanner,  Subrole::landmarkContentInfo,
    Subrole::landmarkComplementary, Subrole::landmarkSearch,     Subrole::documentArticle, Subrole::tabButton};
// The same names serve as DOM classes, about one node in six, and as DOM ids, about one in ten.
constexpr std::array kClasses = {"comment", "nav", "footer", "sidebar", "article", "content", "ad", "share", "menu"};
// Bundle identifiers for profileFor. Passing one of these or none lets the input reach more than
// one reading profile.
constexpr std::array kBundles = {"org.mozilla.firefox", "org.mozilla.Thunderbird", "org.chromium.Chromium", "org.gnome.Evince",
                                 "org.libreoffice"};

// Draws an index in [0, N-1]; every array here is non-empty. Once the bytes run out,
// FuzzedDataProvider returns the range's minimum, so the first entry is picked.
template <class T, std::size_t N>
T pick(FuzzedDataProvider& in, const std::array<T, N>& list) {
  return list[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Texts from other programs are repaired to valid UTF-8 where they enter (the walk), so here too.
std::string someText(FuzzedDataProvider& in, std::size_t max) {
  return text::repairUtf8(in.ConsumeRandomLengthString(max));
}

// Half the time there is no text; otherwise up to 400 bytes are repaired to UTF-8.
std::optional<std::string> maybeText(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return someText(in, 400);
}

// Four whole numbers as doubles. The first two may be negative and the second spans a tall range;
// the last two are never negative.
Frame frame(FuzzedDataProvider& in) {
  return {static_cast<double>(in.ConsumeIntegralInRange<int>(-2000, 4000)),
          static_cast<double>(in.ConsumeIntegralInRange<int>(-20000, 40000)),
          static_cast<double>(in.ConsumeIntegralInRange<int>(0, 3000)),
          static_cast<double>(in.ConsumeIntegralInRange<int>(0, 3000))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // This is only an upper bound on the node count: the loop below stops early when the bytes run
  // out, leaving just the window.
  const auto count = in.ConsumeIntegralInRange<std::size_t>(1, 300);
  std::vector<AXNode> nodes;
  nodes.reserve(count);
  AXNode window;
  window.role = Role::window;
  window.frame = frame(in);
  nodes.push_back(window);
  while (nodes.size() < count && in.remaining_bytes() > 0) {
    AXNode n;
    n.id = static_cast<std::int64_t>(nodes.size());
    // The parent is drawn from ids already made. Because n.id is at least 1 the range is never
    // empty, and no node can be its own ancestor.
    n.parent = in.ConsumeIntegralInRange<std::int64_t>(0, n.id - 1);
    // The parent's depth is already set because it comes earlier in the vector, so depth grows by
    // one per level.
    n.depth = nodes[static_cast<std::size_t>(*n.parent)].depth + 1;
    n.role = pick(in, kRoles);
    if (in.ConsumeIntegralInRange(0, 5) == 0) n.subrole = pick(in, kSubroles);
    n.text = maybeText(in);
    // A text source is set only when there is text to name it for.
    if (n.text) n.textSource = in.ConsumeBool() ? "value" : "title";
    n.title = maybeText(in);
    if (in.ConsumeIntegralInRange(0, 7) == 0) n.desc = someText(in, 60);
    if (in.ConsumeBool()) n.frame = frame(in);
    if (in.ConsumeIntegralInRange(0, 5) == 0) n.domClasses = std::vector<std::string>{pick(in, kClasses)};
    if (in.ConsumeIntegralInRange(0, 9) == 0) n.domId = pick(in, kClasses);
    n.secureSkipped = n.role == Role::secureTextField;
    // A caret goes only on text areas that have text, and it may lie past the end of that text.
    if (n.role == Role::textArea && n.text && in.ConsumeBool())
      n.caret = in.ConsumeIntegralInRange<std::int64_t>(0, 500);
    // The parent's child count is kept in step with the parent links, so the counts match the tree
    // that was built.
    ++nodes[static_cast<std::size_t>(*n.parent)].childCount;
    nodes.push_back(std::move(n));
  }
  const std::optional<std::string> bundle =
      in.ConsumeBool() ? std::optional<std::string>(pick(in, kBundles)) : std::nullopt;
  const std::optional<std::string> url = in.ConsumeBool() ? std::optional<std::string>(someText(in, 80)) : std::nullopt;
  // The window's frame is passed as the visible area, and the same optional url goes both to the
  // profile choice and to the cleaner.
  const CleanResult result = Cleaner::clean(nodes, nodes[0].frame, orvak::profileFor(bundle, url), url);

  // Spans are checked against a count of grapheme clusters, not bytes.
  const auto length = static_cast<std::int64_t>(text::graphemeCount(result.text));
  for (const auto& span : result.spans) {
    // Trapping ends the run, so the fuzzer keeps the input as a crash.
    if (span.start < 0 || span.start > span.end || span.end > length) __builtin_trap();
  }
  // The start offset may equal the length, that is, the very end of the text.
  if (result.start.offset < 0 || result.start.offset > length) __builtin_trap();
  return 0;
}
