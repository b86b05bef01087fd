#include "unicode.hpp"

#include <algorithm>

#include "unicode_tables.hpp"

namespace score2cs {

unicode_category category_of(char32_t code_point) {
  if (code_point > 0x10FFFF) return unicode_category::other_not_assigned;
  const unicode_category_run* end = unicode_category_runs + unicode_category_run_count;
  const unicode_category_run* after = std::upper_bound(
      unicode_category_runs, end, code_point,
      [](char32_t code, const unicode_category_run& run) { return code < run.first; });
  return static_cast<unicode_category>(std::prev(after)->category);
}

std::string_view category_words(unicode_category category) {
  static constexpr std::string_view words[] = {
      "an upper case letter",
      "a lower case letter",
      "a title case letter",
      "a modifier letter",
      "a letter",
      "a nonspacing mark",
      "a spacing combining mark",
      "an enclosing mark",
      "a decimal digit",
      "a letter number",
      "a number",
      "a space separator",
      "a line separator",
      "a paragraph separator",
      "a control character",
      "a format character",
      "a surrogate",
      "a private use character",
      "a connector punctuation",
      "a dash",
      "an opening punctuation",
      "a closing punctuation",
      "an initial quote",
      "a final quote",
      "a punctuation",
      "a math symbol",
      "a currency symbol",
      "a modifier symbol",
      "a symbol",
      "an unassigned code point",
  };
  return words[static_cast<unsigned>(category)];
}

char32_t upper_case_of(char32_t code_point) {
  if (code_point >= 0x10000) return code_point;
  const unicode_case_pair* end = unicode_upper_cases + unicode_upper_case_count;
  const unicode_case_pair* found = std::lower_bound(
      unicode_upper_cases, end, code_point,
      [](const unicode_case_pair& pair, char32_t code) { return pair.from < code; });
  return found != end && found->from == code_point ? found->upper : code_point;
}

}  // namespace score2cs
