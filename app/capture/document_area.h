// Where a program of no known kind shows its document, and whether it shows it as text. Such a
// program's document is the largest part of its window (a text view, a drawing area, a canvas, a
// grid): from the window down, the largest element that covers a good part of the window, until
// none of its children does. A window keeps its furniture whatever its document shows (a status
// bar, the file's path, a zoom figure, a cell reference): where the document area holds no text,
// that furniture is not read in its place.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/page/ax_node.h"

namespace orvak::DocumentArea {

// The share of the window an element must cover to be where the document is.
inline constexpr double kShare = 0.4;
// Characters an area that carries no text of its own kind (a picture, a canvas, a grid drawn by the
// program) shows at least, per this many square points of it, to count as showing its text: a page
// drawn as a picture that exposes its page number alone shows its text to nobody.
inline constexpr double kPointsPerCharacter = 10000;

// The node of the document area of the walked window (nodes[0]); none when nothing in the window
// covers a good part of it.
std::optional<std::size_t> of(const std::vector<AXNode>& nodes);

enum class Shown {
  text,   // text, or an area that is no program's own document (a web page, which says so itself)
  empty,  // a text view with no text in it: its text is shown, and there is none
  none,   // no text, or hardly any for its size: the program shows its document to nobody
};
Shown shown(const std::vector<AXNode>& nodes);

}  // namespace orvak::DocumentArea
