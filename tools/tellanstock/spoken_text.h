#pragma once
// The text the speech synthesizer reads for a phrase name. Names are digits for numbers, which
// the synthesizer reads as Brazilian Portuguese numbers ("20" is "vinte"), and Portuguese words
// without accents for the rest; the few whose plain spelling would be read wrong are spelled out
// here. Any name not listed is read as it is written, so a word added to the tables is spoken
// even before it is listed.
#include <string>
#include <string_view>

namespace tellan::stock {

std::string SpokenText(std::string_view name);

}  // namespace tellan::stock
