// A text held once with where each of its graphemes starts: a page's characters by index, at a
// few bytes a character where a list of one string per character takes tens (a read of a 2 MiB
// page held three such lists, over 150 MB).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/text/text.h"

namespace orvak::text {

// Calls `visit` with each grapheme of `s` in order, until it answers false; whether it went to the
// end. Nothing is held but the grapheme at hand.
bool eachGrapheme(std::string_view s, const std::function<bool(std::string_view)>& visit);

class GraphemeText {
 public:
  GraphemeText() = default;
  explicit GraphemeText(std::string text);

  // Number of graphemes.
  int32_t size() const { return map_.count(); }
  bool empty() const { return map_.count() == 0; }
  // Grapheme `g` (0 <= g < size()).
  std::string_view operator[](int32_t g) const { return slice(g, g + 1); }
  // Graphemes [from, to), clamped to the text.
  std::string_view slice(int32_t from, int32_t to) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  GraphemeMap map_;
};

}  // namespace orvak::text
