#include "program_errors.hpp"

#include "unicode.hpp"
#include "utf8.hpp"

namespace score2cs {
namespace {

bool shows(char32_t c) {
  switch (category_of(c)) {
    case unicode_category::control:
    case unicode_category::format:
    case unicode_category::line_separator:
    case unicode_category::paragraph_separator:
    case unicode_category::surrogate:
    case unicode_category::other_not_assigned:
      return false;
    default:
      return true;
  }
}

void append_code_point_name(std::string& text, char32_t c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  text += "U+";
  const int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text += hex[(c >> shift) & 0xF];
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string shown = "'";
  utf8_decoder decoder;
  char16_t units[2];
  std::size_t start = 0;  // of the character being decoded
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int count = decoder.decode(static_cast<unsigned char>(text[i]), units);
    if (count == 0) continue;
    const std::string_view character = text.substr(start, i + 1 - start);
    start = i + 1;
    if (count == utf8_decoder::invalid) {
      shown += character;
      continue;
    }
    const char32_t c = count == 2 ? code_point_of_pair(units[0], units[1]) : units[0];
    if (shows(c)) {
      shown += character;
    } else {
      append_code_point_name(shown, c);
    }
  }
  shown += text.substr(start);  // a last character cut short
  return shown + "'";
}

}  // namespace score2cs
