#pragma once
// Numbers and amounts as word texts: phrase names separated by single spaces ("cento e 20 1"
// for 121). The speaking rules (spoken_values.h) build these texts and split them into phrases.
// Every routine is safe on any text: a text outside its contract gives nullopt (or, for
// GroupWords, an empty text), never a read outside a table or the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellan::phrases {

// Field k (from 1) of `text` split at `separator`, as if the text ended with a separator: field
// 1 runs from the start to the first separator, and so on. Empty past the last field and for
// k < 1; a leading separator makes an empty first field, two in a row an empty field between.
std::string_view FieldOf(std::string_view text, char separator, int k);

// The fields of a word text, from the first up to (not including) the first empty field.
std::vector<std::string> SplitWords(std::string_view words);

// Zero to three digits (padded with leading zeros to three) as words: "cento e 20 1" for 121,
// "30 e 1" for 31, "0" for 000. In the feminine the units 1 and 2 say "1f" and "2f" and an exact
// hundred from 200 says its feminine ("200f"); 201 is "200 e 1f". Empty for any other text.
std::string GroupWords(std::string_view digits, bool feminine);

enum class WordsFor {
  kNumber,  // a quantity: "2 milhoes", "2 virgula 50"
  kAmount,  // reais and centavos: "12 reais e 50 centavos"
};

// A value of at most 15 integer digits and optionally one decimal separator ("," or, when the
// value holds no ",", ".") followed by one to three digits, as words. The decimal digits make
// one group read as hundredths-and-thousandths ("2,5" is "2 virgula 50", "1,5" of an amount is
// "1 real e 50 centavos"). "0" and "00" say "0"; an empty text or a value of zeros (000, 0,00)
// says nothing (an empty text). A number whose integer part is empty or zero but whose decimals
// are not says "0 virgula ..." (",5" is "0 virgula 50"). Groups of three are said from the
// highest; "mil" joins with "e" as Portuguese does in the cases of the tables ("1 mil e 1",
// "1 mil 200 e 30 e 4"); a number's decimals follow its whole part, which is said as it is
// without them ("1001,5" is "1 mil e 1 virgula 50"). In the feminine (numbers only) the units and
// thousands take their feminine forms ("2f mil e 1f" for 2001); millions and above stay masculine.
// nullopt for any other value (signs, spaces, letters, a second separator, no decimal digits after
// the separator or more than three, more than 15 integer digits).
std::optional<std::string> NumberWords(std::string_view value, WordsFor kind, bool feminine);

}  // namespace tellan::phrases
