/*
 * Holds a page's text once with its grapheme map, so each character's bytes are found by offset
 * rather than stored as separate strings.
 */
#include "core/text/grapheme_text.h"

#include <utility>

namespace orvak::text {

// Works only because text_ is declared before map_: the text is moved in first, then mapped.
GraphemeText::GraphemeText(std::string text) : text_(std::move(text)), map_(text_) {}

// Both ends are clamped by utf8Offset; a reversed or empty range gives an empty view.
std::string_view GraphemeText::slice(int32_t from, int32_t to) const {
  const int32_t a = map_.utf8Offset(from);
  const int32_t b = map_.utf8Offset(to);
  if (b <= a) return {};
  return std::string_view(text_).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

}  // namespace orvak::text
