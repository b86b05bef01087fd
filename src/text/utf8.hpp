// UTF-8: decoding it to UTF-16 a byte at a time or to code points, checking
// that bytes handed over in pieces are UTF-8, and encoding a code point. For
// the console's output, the generated C# file and the page alike.
#ifndef SCORE2CS_UTF8_HPP
#define SCORE2CS_UTF8_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "utf16.hpp"

namespace score2cs {

// UTF-8 to UTF-16, one byte at a time.
class utf8_decoder {
 public:
  static constexpr int invalid = -1;

  // Takes the next byte. Returns how many UTF-16 units it completes in
  // `units` (0, 1 or 2), or `invalid` for a byte that valid UTF-8 cannot have
  // there: an overlong form, a surrogate, a code point above U+10FFFF, a
  // stray continuation byte, or a sequence cut short. After `invalid` the
  // decoder starts afresh with the next byte.
  int decode(unsigned char byte, char16_t units[2]);
  // Whether the bytes so far end between two characters.
  bool between_characters() const { return needed_ == 0; }

 private:
  char32_t code_point_ = 0;
  int needed_ = 0;                                // continuation bytes still to come
  unsigned char lowest_ = 0x80, highest_ = 0xBF;  // the range of the next one
};

// Writes the UTF-8 bytes of `code_point` (at most U+10FFFF) at `out` and
// returns how many: 1 to 4.
std::size_t encode_utf8(char32_t code_point, unsigned char* out);

// How many of `count` bytes at `bytes` are ASCII before the first that is
// not, taken eight at a time: a multiple of 8, so a few ASCII bytes may
// follow it. Lets a byte-at-a-time check skip the run.
std::size_t ascii_words(const char* bytes, std::size_t count);

// The length of the well-formed UTF-8 character at `bytes`, which has
// `count` bytes; 0 where it is not one, or is cut short there.
inline std::size_t utf8_character_length(const unsigned char* bytes, std::size_t count) {
  const unsigned char lead = bytes[0];
  auto in = [](unsigned char byte, unsigned char lowest, unsigned char highest) {
    return byte >= lowest && byte <= highest;
  };
  if (lead < 0x80) return 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead <= 0xDF) return count >= 2 && in(bytes[1], 0x80, 0xBF) ? 2 : 0;
  if (lead <= 0xEF) {
    const unsigned char lowest = lead == 0xE0 ? 0xA0 : 0x80, highest = lead == 0xED ? 0x9F : 0xBF;
    return count >= 3 && in(bytes[1], lowest, highest) && in(bytes[2], 0x80, 0xBF) ? 3 : 0;
  }
  const unsigned char lowest = lead == 0xF0 ? 0x90 : 0x80, highest = lead == 0xF4 ? 0x8F : 0xBF;
  return count >= 4 && in(bytes[1], lowest, highest) && in(bytes[2], 0x80, 0xBF) &&
                 in(bytes[3], 0x80, 0xBF)
             ? 4
             : 0;
}

// A faster way over whole characters: how many of `count` bytes at `bytes`,
// from the first, are whole UTF-8 characters. It may stop short of the end
// (a vector scan before the last bytes, say), never past a byte that is not
// UTF-8.
using utf8_scan = std::size_t (*)(const unsigned char* bytes, std::size_t count);

// Whether bytes handed over in pieces are valid UTF-8 as a whole.
class utf8_validator {
 public:
  // Takes the next piece, between characters by `scan` where given; false
  // once the bytes so far cannot be UTF-8.
  bool take(const char* bytes, std::size_t count, utf8_scan scan = nullptr);
  // No invalid byte, and no character cut short at the end.
  bool valid() const { return !failed_ && decoder_.between_characters(); }

 private:
  utf8_decoder decoder_;
  bool failed_ = false;
};

// Each character of `text` as a code point, to `take`; U+FFFD for each byte
// that is not UTF-8, and for a last character cut short.
template <typename Take>
void for_each_code_point(std::string_view text, Take take) {
  utf8_decoder decoder;
  char16_t units[2];
  for (char c : text) {
    int count = decoder.decode(static_cast<unsigned char>(c), units);
    if (count == utf8_decoder::invalid) {
      take(U'\uFFFD');
    } else if (count == 2) {
      take(code_point_of_pair(units[0], units[1]));
    } else if (count == 1) {
      take(static_cast<char32_t>(units[0]));
    }
  }
  if (!decoder.between_characters()) take(U'\uFFFD');
}

// Appends `code_point` (a scalar value, not a surrogate) to `text` in UTF-8.
void append_utf8(std::string& text, char32_t code_point);

}  // namespace score2cs

#endif
