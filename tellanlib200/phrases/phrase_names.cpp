/*
 * Flattens the phrase-name tables into one list, in table order and without repeats. The views
 * point at string literals, so the list may outlive any caller.
 */
#include "tellanlib200/phrases/phrase_names.h"

#include <algorithm>

namespace tellan::phrases {

std::vector<std::string_view> AllPhraseNames() {
  std::vector<std::string_view> names;
  auto add = [&names](std::string_view name) {
    // Empty entries only fill index gaps, and tables overlap: "mil" stands in four of them but is
    // listed once, at its first place.
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  auto addAll = [&add](const auto& table) {
    for (std::string_view name : table) add(name);
  };
  addAll(UnitNames);
  addAll(FeminineUnitNames);
  addAll(TensNames);
  addAll(HundredNames);
  addAll(FeminineHundredNames);
  add(HundredsWord);
  add(AndWord);
  add(DecimalCommaWord);
  addAll(CurrencySingular);
  addAll(CurrencyPlural);
  addAll(NumberSingular);
  addAll(NumberPlural);
  add(OfRealsWord);
  for (const SignName& sign : SignNames) add(sign.name);
  addAll(HourNames);
  addAll(MinuteNames);
  addAll(SecondNames);
  add(OfWord);
  addAll(MonthNames);
  return names;
}

}  // namespace tellan::phrases
