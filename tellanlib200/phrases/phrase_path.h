#pragma once
// Where a phrase is recorded: the stock folder (StockSigPath, which always ends with "/"), the
// phrase's name, and ".sig" for a port that plays SIG files or ".wav" for any other, with
// nothing between them. The extension is fixed when a phrase list is built.
#include <string>
#include <string_view>

namespace tellan::phrases {

inline constexpr std::string_view kSigExtension = ".sig";
inline constexpr std::string_view kWavExtension = ".wav";

std::string PhraseFilePath(std::string_view stockSigPath, std::string_view name, bool playsSig);

}  // namespace tellan::phrases
