/*
 * JSON writing and reading for a clean result and the records inside it. Each `fields` function
 * names every key once, and `json::writeFields` and `json::readFields` walk that one list in both
 * directions. Two local entries change the usual handling: visible spans are read strictly as
 * integer pairs, and running lines are left out when empty. The read-start reason is stored by
 * name.
 */
#include "core/page/clean_result.h"
#include "core/base/json.h"

namespace orvak {

namespace {

// Reports through `json::detail::fail` when `j` is not an object or lacks `key`, so a clean result
// with no "visibleSpans" key fails to decode.
const json::Json& member(const json::Json& j, const char* key) {
  if (!j.is_object()) json::detail::fail(key, "expected an object");
  const auto it = j.find(key);
  if (it == j.end()) json::detail::fail(key, "missing");
  return *it;
}

// On-screen stretches as [start, end] pairs, each exactly two integers.
struct Pairs {
  void put(json::Json& j, const char* key, const std::vector<std::array<int, 2>>& pairs) const {
    json::put(j, key, pairs);
  }
  // Pairs are gathered in a local vector, and `out` is assigned only after every pair has
  // converted.
  void read(const json::Json& j, const char* key, std::vector<std::array<int, 2>>& out) const {
    const auto& v = member(j, key);
    if (!v.is_array()) json::detail::fail(key, "expected an array");
    std::vector<std::array<int, 2>> pairs;
    pairs.reserve(v.size());
    for (const auto& pair : v) {
      // Each element must be an array of exactly two integers. For example, [[0,5],[9,12]] reads
      // as two stretches, while [1,2,3] or [[1,2,3]] fails.
      if (!pair.is_array() || pair.size() != 2) json::detail::fail(key, "expected pairs of integers");
      pairs.push_back({json::detail::convert<int>(pair[0], key), json::detail::convert<int>(pair[1], key)});
    }
    out = std::move(pairs);
  }
};

// A list left out where it is empty, so the texts that have none read as they always did.
struct UnlessEmpty {
  template <class T>
  void put(json::Json& j, const char* key, const std::vector<T>& list) const {
    if (!list.empty()) json::put(j, key, list);
  }
  template <class T>
  void read(const json::Json& j, const char* key, std::vector<T>& out) const {
    // Clearing first means an absent key reads as an empty list, which mirrors `put` leaving the
    // key out for an empty one.
    out.clear();
    if (j.is_object() && j.contains(key)) json::read(j, key, out);
  }
};

}  // namespace

const char* reasonName(ReadStart::Reason reason) {
  switch (reason) {
    case ReadStart::Reason::top: return "top";
    case ReadStart::Reason::viewport: return "viewport";
    case ReadStart::Reason::cursor: return "cursor";
  }
  // Reached only for a value outside the three enumerators, which is written as "top".
  return "top";
}

ReadStart::Reason reasonFromName(const std::string& name) {
  if (name == "top") return ReadStart::Reason::top;
  if (name == "viewport") return ReadStart::Reason::viewport;
  if (name == "cursor") return ReadStart::Reason::cursor;
  throw json::DecodeError("\"reason\": unknown value \"" + name + "\"");
}

std::optional<bool> CleanResult::onScreen(int offset) const {
  // With no known stretches nothing is known, as opposed to known to be off screen.
  if (visibleSpans.empty()) return std::nullopt;
  for (const auto& [start, end] : visibleSpans) {
    // Stretches are half open. With [[0,5]], offset 4 gives true and offset 5 gives false.
    if (start <= offset && offset < end) return true;
  }
  return false;
}

void fields(json::Record<TextSpan> auto& s, auto&& f) {
  f("node", s.node);
  f("start", s.start);
  f("end", s.end);
}

void fields(json::Record<ReadStart> auto& s, auto&& f) {
  f("offset", s.offset);
  // The reason goes through `reasonName` and `reasonFromName`, so an unknown stored name throws
  // `json::DecodeError`.
  f("reason", s.reason, json::byName(reasonName, reasonFromName));
  f("visibleParagraphs", s.visibleParagraphs);
}

}  // namespace orvak

namespace orvak::Cleaner {

void fields(json::Record<RunningShape> auto& s, auto&& f) {
  f("words", s.words);
  f("numbers", s.numbers);
  f("followsPages", s.followsPages);
}

void to_json(json::Json& j, const RunningShape& s) { json::writeFields(j, s); }
void from_json(const json::Json& j, RunningShape& s) { json::readFields(j, s); }

}  // namespace orvak::Cleaner

namespace orvak {

void fields(json::Record<CleanResult> auto& r, auto&& f) {
  f("text", r.text);
  f("chars", r.chars);
  f("region", r.region);
  f("regionNodeId", r.regionNodeId);
  f("regionStrategy", r.regionStrategy);
  f("regionWhy", r.regionWhy);
  f("droppedCharsByReason", r.droppedCharsByReason);
  f("droppedPiecesByReason", r.droppedPiecesByReason);
  f("keptPieces", r.keptPieces);
  f("score", r.score);
  f("start", r.start);
  f("visibleSpans", r.visibleSpans, Pairs{});
  f("spans", r.spans);
  f("headingStarts", r.headingStarts);
  f("runningLines", r.runningLines, UnlessEmpty{});
}

void to_json(json::Json& j, const TextSpan& s) { json::writeFields(j, s); }
void from_json(const json::Json& j, TextSpan& s) { json::readFields(j, s); }
void to_json(json::Json& j, const ReadStart& s) { json::writeFields(j, s); }
void from_json(const json::Json& j, ReadStart& s) { json::readFields(j, s); }
void to_json(json::Json& j, const CleanResult& r) { json::writeFields(j, r); }
void from_json(const json::Json& j, CleanResult& r) { json::readFields(j, r); }

}  // namespace orvak
