#pragma once
// The words of a tellanctl script line and the values they carry: one grammar for the shell and
// for every program that scripts the simulated world the way the shell does (the Python module).
//
//   words    separated by blanks (spaces, tabs); a "double-quoted string" is one word; '#'
//            outside a string ends the line (a comment)
//   values   integers, decimal or 0x hex, with an optional sign     -> VT_I4, or VT_R8 beyond
//                                                                      32 bits (so the member's
//                                                                      own coercion reports the
//                                                                      overflow)
//            "quoted strings" with \" and \\ (and \n \r \t \xHH)  -> VT_BSTR
//            true / false (any case)                              -> VT_BOOL
//            decimal numbers with a point: 1.5  -2.  .25          -> VT_R8
//            [128, 5, -6] an array of 16-bit integers, one word   -> VT_ARRAY | VT_I2
//            whatever blanks it holds
// Values print back in the same forms, so printed output reads back as input.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/variant.h"

namespace tellan::ctl {

// A failure as the shell prints it: "error 0xHHHHHHHH text".
struct ShellError {
  HRESULT code = E_FAIL;
  std::string text;
};

// "error 0xHHHHHHHH text", without a line end.
std::string ErrorLine(const ShellError& error);

struct Word {
  std::string text;  // a string's text without quotes and escapes
  bool quoted = false;
};

// Splits one line into words. False, with a one-line reason in `error`, for a string without
// its closing quote, a bad escape, or a string glued to other text ("a"b).
bool SplitWords(std::string_view line, std::vector<Word>& words, std::string& error);

// The value a word stands for; nullopt when the word is none of the forms above.
std::optional<Variant> ParseValue(const Word& word);

// A value as the shell prints it: 12, -3, "text", true, 1.5, [1, 2, 3] for an array of samples,
// (nothing) for VT_EMPTY.
std::string FormatValue(const Variant& value);

}  // namespace tellan::ctl
