// UTF-16's surrogate pairs: a code point beyond the Basic Multilingual Plane
// as two units, and back; and UTF-16 bytes decoded as they come.
#ifndef SCORE2CS_UTF16_HPP
#define SCORE2CS_UTF16_HPP

#include <cstddef>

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

// UTF-16 bytes to code points, as they come, as .NET decodes them: U+FFFD
// for a lone surrogate and, at the end, for a last odd byte.
class utf16_decoder {
 public:
  explicit utf16_decoder(bool big_endian) : big_endian_(big_endian) {}

  // Hands `take` each code point that the next bytes complete.
  template <typename Take>
  void decode(const unsigned char* bytes, std::size_t count, Take take) {
    for (std::size_t i = 0; i < count; ++i) {
      if (odd_byte_ < 0) {
        odd_byte_ = bytes[i];
        continue;
      }
      const unsigned first = static_cast<unsigned>(odd_byte_), second = bytes[i];
      odd_byte_ = -1;
      const char32_t unit = big_endian_ ? (first << 8) | second : (second << 8) | first;
      if (high_ != 0) {
        const char32_t high = high_;
        high_ = 0;
        if (is_low_surrogate(unit)) {
          take(code_point_of_pair(high, unit));
          continue;
        }
        take(U'\uFFFD');
      }
      if (is_high_surrogate(unit)) {
        high_ = unit;
      } else {
        take(is_low_surrogate(unit) ? U'\uFFFD' : unit);
      }
    }
  }

  // At the bytes' end: a high surrogate with no low one after it, and a
  // last odd byte.
  template <typename Take>
  void finish(Take take) {
    if (high_ != 0) take(U'\uFFFD');
    if (odd_byte_ >= 0) take(U'\uFFFD');
    high_ = 0;
    odd_byte_ = -1;
  }

 private:
  bool big_endian_;
  int odd_byte_ = -1;  // the first byte of a unit, until its second comes
  char32_t high_ = 0;  // a high surrogate, until the unit after it
};

}  // namespace score2cs

#endif
