// UTF-16's surrogate pairs: a code point beyond the Basic Multilingual Plane
// as two units, and back.
#ifndef SCORE2CS_UTF16_HPP
#define SCORE2CS_UTF16_HPP

namespace score2cs {

constexpr bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point that a high and a low surrogate stand for.
constexpr char32_t code_point_of_pair(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Writes the UTF-16 units of `code_point` (at most U+10FFFF) and returns how
// many: 1, or 2 for a surrogate pair.
inline int to_utf16(char32_t code_point, char16_t units[2]) {
  if (code_point < 0x10000) {
    units[0] = static_cast<char16_t>(code_point);
    return 1;
  }
  const char32_t offset = code_point - 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

}  // namespace score2cs

#endif
