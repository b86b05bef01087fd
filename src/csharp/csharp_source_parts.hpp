// What the C# file of a whole score (csharp_source.cpp) and of a score that
// comes in blocks (csharp_stream.cpp) share: how a score's start tells its
// encoding, the file's text around the literals, and the literals' escapes.
#ifndef SCORE2CS_CSHARP_SOURCE_PARTS_HPP
#define SCORE2CS_CSHARP_SOURCE_PARTS_HPP

#include <cstdint>
#include <string>
#include <string_view>

#include "csharp_names.hpp"

namespace score2cs {

// How a score's bytes are encoded, as far as its start shows it.
enum class score_encoding { utf8, utf16_le, utf16_be, utf16_unmarked, utf32 };

// Looks at the first 4096 bytes of the score at most.
constexpr std::size_t encoding_sample_size = 4096;
score_encoding encoding_of(std::string_view score);

// The C# file of a score but its literals: `before` ends where the first
// literal's opening quote goes, `after` follows the last one's closing
// quote, and `indent` starts each literal after the first.
struct csharp_file_frame {
  std::string before, indent, after;
};
csharp_file_frame frame_of(std::string_view score_name, const csharp_names& names);

// What joins two literals of the file: the first one's end and the next
// one's start, less the indent between them.
constexpr std::string_view literal_end = "\" +\n";

// The C# escapes of one character: \' \" \\ \0 \a \b \e \f \n \r \t \v, and
// the character that each stands for.
constexpr char simple_escapes[] = "'\"\\0abefnrtv";
constexpr char16_t simple_escape_values[] = {u'\'', u'"',  u'\\', 0,     u'\a', u'\b',
                                             0x1B,  u'\f', u'\n', u'\r', u'\t', u'\v'};

inline bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

template <typename Text>
void append_hex(Text& out, unsigned long value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += hex[(value >> shift) & 0xF];
}

// The high bit of each byte of `word` that is `c` (and maybe of one after
// it): whether a word of text holds a byte, eight bytes at a time.
inline std::uint64_t bytes_equal_to(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const std::uint64_t v = word ^ (ones * c);
  return (v - ones) & ~v & highs;
}

}  // namespace score2cs

#endif
