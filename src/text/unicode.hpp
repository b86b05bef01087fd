// What Unicode says of a code point, as .NET says it: its general category,
// that category in words, and its upper case.
#ifndef SCORE2CS_UNICODE_HPP
#define SCORE2CS_UNICODE_HPP

#include <string_view>

namespace score2cs {

// The general categories in .NET's UnicodeCategory order.
enum class unicode_category : unsigned char {
  uppercase_letter,           // Lu
  lowercase_letter,           // Ll
  titlecase_letter,           // Lt
  modifier_letter,            // Lm
  other_letter,               // Lo
  nonspacing_mark,            // Mn
  spacing_combining_mark,     // Mc
  enclosing_mark,             // Me
  decimal_digit_number,       // Nd
  letter_number,              // Nl
  other_number,               // No
  space_separator,            // Zs
  line_separator,             // Zl
  paragraph_separator,        // Zp
  control,                    // Cc
  format,                     // Cf
  surrogate,                  // Cs
  private_use,                // Co
  connector_punctuation,      // Pc
  dash_punctuation,           // Pd
  open_punctuation,           // Ps
  close_punctuation,          // Pe
  initial_quote_punctuation,  // Pi
  final_quote_punctuation,    // Pf
  other_punctuation,          // Po
  math_symbol,                // Sm
  currency_symbol,            // Sc
  modifier_symbol,            // Sk
  other_symbol,               // So
  other_not_assigned,         // Cn
};

// The category of `code_point` (other_not_assigned above U+10FFFF).
unicode_category category_of(char32_t code_point);

// The category in words, with its article: "a space separator".
std::string_view category_words(unicode_category category);

// The simple upper case of `code_point`, culture-invariant; the code point
// itself where it has none (and beyond the BMP).
char32_t upper_case_of(char32_t code_point);

}  // namespace score2cs

#endif
