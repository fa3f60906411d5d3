// A terminal shows text as the rows of its screen: a paragraph too long for one row goes on in the
// next, at the same indentation (a manual page, a program's help). Read row by row, every row
// would end a sentence. The rows of one paragraph are joined here, character for character, so
// every offset into the text still names the same character on the screen: the line break and the
// next row's indentation become spaces, or, after a word broken with a hyphen, the hyphen, the
// break and the indentation become invisible characters the cleaner drops.
#pragma once

#include <string>
#include <string_view>

namespace orvak::WrappedRows {

// `screen` with the rows of each paragraph joined. Two rows are one paragraph's when both hold
// text at the same indentation, the first reaches at least four fifths of the widest row (a
// paragraph's last row stops short), and the second starts with no list bullet.
std::string join(std::string_view screen);

// A text filled by hand to a fixed width (a text file wrapped at 72 columns, a plain-text mail),
// with the rows of each paragraph joined character for character, as `join` does. The text's own
// blank lines, a row indented further than the one before and a list's bullet end a paragraph;
// a row goes on in the next only where the next row's first word would not have fitted on it, so
// the short lines of a poem, an address or a greeting stay lines. A text whose rows reach no
// common width is returned as it is.
std::string joinProse(std::string_view text);

}  // namespace orvak::WrappedRows
