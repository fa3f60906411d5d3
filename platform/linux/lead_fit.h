// Whether a command's lead ("define", "write a document about") fits the speech well enough to be
// taken on the grammar's word alone. A lead with free words after it fits the start of any
// sentence somewhat, so a poor fit is taken only when dictation heard the lead too; a long lead
// is many sounds in a row, which speech that does not hold it seldom matches even loosely.
#pragma once

#include <cstddef>

namespace orvak::platform {

// `fit` is the grammar's fit over the lead's own words (the recogniser's `Fit::lead`), `phones`
// the lead's length in phones.
bool leadFitsAlone(double fit, std::size_t phones);

}  // namespace orvak::platform
