// What the C# file of a whole score (csharp_source.cpp) and of a score that
// comes in blocks (csharp_stream.cpp) share: how a score's start tells its
// encoding, the file's text around the literals, and the literals' escapes.
#ifndef SCORE2CS_CSHARP_SOURCE_PARTS_HPP
#define SCORE2CS_CSHARP_SOURCE_PARTS_HPP

#include <cstdint>
#include <string>
#include <string_view>

#include "csharp_names.hpp"
#include "literal_step.hpp"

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

// A UTF-16 unit that is no half of a pair, as the file's literals write it:
// printable ASCII as itself; the quote, the backslash, LF, CR and tab as a
// backslash and a letter; anything else as \u and four hex digits. Returns
// the text's end, six bytes at most after `out`.
inline char* put_csharp_unit(char* out, char16_t unit) {
  if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
    *out++ = static_cast<char>(unit);
  } else if (unit == '"' || unit == '\\') {
    *out++ = '\\';
    *out++ = static_cast<char>(unit);
  } else if (unit == '\n' || unit == '\r' || unit == '\t') {
    *out++ = '\\';
    *out++ = unit == '\n' ? 'n' : unit == '\r' ? 'r' : 't';
  } else {
    out = put_escape(out, 'u', unit, 4);
  }
  return out;
}

// Hex digits at the end of `out`, as put_hex writes them.
template <typename Text>
void append_hex(Text& out, unsigned long value, int digits) {
  char text[8];
  out += std::string_view(text, static_cast<std::size_t>(put_hex(text, value, digits) - text));
}

// The high bit of each byte of `word` that is `c`, and of no other byte:
// whether a word of text holds a byte, eight bytes at a time.
inline std::uint64_t bytes_that_are(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t ones = 0x0101010101010101u, lows = 0x7F7F7F7F7F7F7F7Fu,
                          highs = 0x8080808080808080u;
  const std::uint64_t v = word ^ (ones * c);
  return ~(((v & lows) + lows) | v) & highs;
}

}  // namespace score2cs

#endif
