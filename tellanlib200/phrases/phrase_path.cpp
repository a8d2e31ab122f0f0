/*
 * Joins folder, name and extension with no separator: "./", "20" and SIG give "./20.sig".
 */
#include "tellanlib200/phrases/phrase_path.h"

namespace tellan::phrases {

std::string PhraseFilePath(std::string_view stockSigPath, std::string_view name, bool playsSig) {
  std::string path(stockSigPath);
  path += name;
  path += playsSig ? kSigExtension : kWavExtension;
  return path;
}

}  // namespace tellan::phrases
