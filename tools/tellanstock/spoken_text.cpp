#include "tools/tellanstock/spoken_text.h"

#include <array>
#include <utility>

namespace tellan::stock {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kSpelledOut = {{
    // The feminine forms: "uma hora", "duas horas", "duzentas pessoas".
    {"1f", "uma"},
    {"2f", "duas"},
    {"200f", "duzentas"},
    {"300f", "trezentas"},
    {"400f", "quatrocentas"},
    {"500f", "quinhentas"},
    {"600f", "seiscentas"},
    {"700f", "setecentas"},
    {"800f", "oitocentas"},
    {"900f", "novecentas"},
    // Alone, "e" would be read as the letter's name; the conjunction sounds [i].
    {"e", "i"},
    // The accents the names leave out.
    {"virgula", "vírgula"},
    {"milhao", "milhão"},
    {"milhoes", "milhões"},
    {"bilhao", "bilhão"},
    {"bilhoes", "bilhões"},
    {"trilhao", "trilhão"},
    {"trilhoes", "trilhões"},
    {"traco", "traço"},
    {"marco", "março"},
    {"dereais", "de reais"},  // one phrase, said after whole millions
}};

}  // namespace

std::string SpokenText(std::string_view name) {
  for (const auto& [spelled, text] : kSpelledOut) {
    if (spelled == name) return std::string(text);
  }
  return std::string(name);
}

}  // namespace tellan::stock
