#include "core/base/json.h"

#include <algorithm>
#include <vector>

namespace orvak::json {

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dumpPretty(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

namespace {

// Where the string that opens at `text[at]` (a quote) ends: just past its closing quote, or the
// end of the text.
std::size_t pastString(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The deepest nesting of arrays and objects, counted outside strings, whether or not the text is
// well formed. Up to its first fault the parser sees the same strings and brackets, and it stops
// there, so a document within this depth never builds anything deeper.
int nestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = pastString(text, i);
      continue;
    }
    if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return deepest;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view text, std::size_t i) {
  while (i < text.size() && isSpace(text[i])) ++i;
  return i;
}

// Where the value that starts at `text[at]` ends, in a well-formed document.
std::size_t pastValue(std::string_view text, std::size_t at) {
  if (text[at] == '"') return pastString(text, at);
  if (text[at] != '[' && text[at] != '{') {
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !isSpace(text[i])) ++i;
    return i;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = pastString(text, i);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

// Reads a document through without keeping any of it (nlohmann's parser keeps its own place
// without recursion), keeping only the first fault's message.
struct Checker final : nlohmann::json_sax<Json> {
  std::string fault;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    fault = e.what();
    return false;
  }
};

}  // namespace

// The depth is checked before the parse rather than by a callback during it: nlohmann 3.11.2's
// callback parser looks through the whole parent at the end of every object, which made an array
// of 30,000 objects take seconds.
Json parse(std::string_view text) {
  if (nestingDepth(text) > maxDepth) throw DecodeError("nested deeper than " + std::to_string(maxDepth) + " levels");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Not only malformed text: a number beyond a double (1e400) is an out_of_range error.
    throw DecodeError(e.what());
  }
}

std::vector<RawMember> rawMembers(std::string_view text) {
  // Checked whole first, without building anything (the check keeps no stack of its own), so that
  // the members below can be cut out by their brackets and quotes alone.
  Checker checker;
  if (!Json::sax_parse(text.begin(), text.end(), &checker)) throw DecodeError(checker.fault);
  std::size_t i = skipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') throw DecodeError("not a JSON object");
  std::vector<RawMember> members;
  i = skipSpace(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const std::size_t keyEnd = pastString(text, i);
    RawMember member;
    member.key = Json::parse(text.substr(i, keyEnd - i)).get<std::string>();
    const std::size_t valueStart = skipSpace(text, skipSpace(text, keyEnd) + 1);  // past the colon
    const std::size_t valueEnd = pastValue(text, valueStart);
    member.text = std::string(text.substr(valueStart, valueEnd - valueStart));
    members.push_back(std::move(member));
    i = skipSpace(text, valueEnd);
    if (i < text.size() && text[i] == ',') i = skipSpace(text, i + 1);
  }
  return members;
}

namespace detail {
void fail(std::string_view key, std::string_view what) {
  throw DecodeError("\"" + std::string(key) + "\": " + std::string(what));
}
}  // namespace detail

}  // namespace orvak::json
