#pragma once
// The names of the phrase files the library speaks values with: one recorded word per file in
// the phrase stock (StockSigPath), named by these texts plus ".wav" or ".sig". Numbers are named
// by their digits (the file "20" says "vinte"); every other word is lower-case Portuguese without
// accents. Every name the speaking rules can give comes from a table here, and the shipped stock
// is made from AllPhraseNames(), so a word added to a table cannot be missing from the stock.
#include <array>
#include <string_view>
#include <vector>

namespace tellan::phrases {

// Indexed by a digit value (UnitNames by a value 0 to 19).
inline constexpr std::array<std::string_view, 20> UnitNames = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
    "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
// "uma", "duas"; the other units have one form.
inline constexpr std::array<std::string_view, 20> FeminineUnitNames = {
    "0",  "1f", "2f", "3",  "4",  "5",  "6",  "7",  "8",  "9",
    "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
inline constexpr std::array<std::string_view, 10> TensNames = {"",   "",   "20", "30", "40",
                                                               "50", "60", "70", "80", "90"};
// "100" is "cem", said only for an exact hundred; 101 to 199 start with HundredsWord.
inline constexpr std::array<std::string_view, 10> HundredNames = {
    "", "100", "200", "300", "400", "500", "600", "700", "800", "900"};
// "duzentas" ... "novecentas".
inline constexpr std::array<std::string_view, 10> FeminineHundredNames = {
    "", "100", "200f", "300f", "400f", "500f", "600f", "700f", "800f", "900f"};

// The unit word of each group of three digits, by its position j: 0 the decimal group, 1 the
// units, 2 thousands, 3 millions, 4 billions, 5 trillions. An empty name adds no word. The
// feminine one of the units group is said by FeminineUnitNames ("1f"), not by a word of its own.
inline constexpr int kGroupPositions = 6;
inline constexpr std::array<std::string_view, kGroupPositions> CurrencySingular = {
    "centavo", "real", "mil", "milhao", "bilhao", "trilhao"};
inline constexpr std::array<std::string_view, kGroupPositions> CurrencyPlural = {
    "centavos", "reais", "mil", "milhoes", "bilhoes", "trilhoes"};
inline constexpr std::array<std::string_view, kGroupPositions> NumberSingular = {
    "", "", "mil", "milhao", "bilhao", "trilhao"};
inline constexpr std::array<std::string_view, kGroupPositions> NumberPlural = {
    "", "", "mil", "milhoes", "bilhoes", "trilhoes"};

inline constexpr std::string_view HundredsWord = "cento";  // 101 to 199
inline constexpr std::string_view AndWord = "e";
inline constexpr std::string_view DecimalCommaWord = "virgula";
inline constexpr std::string_view OfRealsWord = "dereais";  // "de reais", after whole millions

// The characters a digit string (PlayNumber) says by a word; any other character is said by
// the phrase named by the character itself.
struct SignName {
  char sign;
  std::string_view name;
};
inline constexpr std::array<SignName, 4> SignNames = {
    {{',', DecimalCommaWord}, {'-', "traco"}, {'.', "ponto"}, {'/', "barra"}}};

// Singular and plural of the three time units.
inline constexpr std::array<std::string_view, 2> HourNames = {"hora", "horas"};
inline constexpr std::array<std::string_view, 2> MinuteNames = {"minuto", "minutos"};
inline constexpr std::array<std::string_view, 2> SecondNames = {"segundo", "segundos"};

inline constexpr std::string_view OfWord = "de";  // "25 de dezembro"
// Indexed by the month's number; entry 0 names no month.
inline constexpr std::array<std::string_view, 13> MonthNames = {
    "",      "janeiro", "fevereiro", "marco",   "abril",    "maio",    "junho",
    "julho", "agosto",  "setembro",  "outubro", "novembro", "dezembro"};

// Every name of the tables above, each once, in table order: the set of files a complete phrase
// stock holds. A digit string can also name a phrase after any other character it holds; no
// stock can hold those, and they are not in the set.
std::vector<std::string_view> AllPhraseNames();

}  // namespace tellan::phrases
