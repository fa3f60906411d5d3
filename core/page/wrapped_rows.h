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

}  // namespace orvak::WrappedRows
