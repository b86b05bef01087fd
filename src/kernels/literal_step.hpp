// One step of --generate's pass over the converter's text: a byte of a C#
// literal that does not stand for itself, read as C# reads it and written
// as the C# file's literals write the same value (csharp_literals). The
// scalar pass (csharp_stream.cpp) and the vector kernels (block_scans.hpp)
// take the same steps. With internal linkage, as the kernels' algorithm is.
#ifndef SCORE2CS_LITERAL_STEP_HPP
#define SCORE2CS_LITERAL_STEP_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "score_grammar.hpp"

namespace score2cs {
namespace {

// The most that one step writes: \U and eight hex digits.
constexpr std::size_t longest_literal_step = 10;

// A byte that stands for itself both in the converted text's literals and
// in the C# file's: printable ASCII but the quote and the backslash.
inline bool stands_for_itself(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// The escapes that the file writes as the text has them: a backslash and
// one of these (a quote, a backslash, LF, CR, tab) make one unit, which the
// file writes with the same escape.
inline bool kept_after_backslash(unsigned char c) {
  return c == '"' || c == '\\' || c == 'n' || c == 'r' || c == 't';
}

// Hex digits at `out`, as append_hex writes them.
inline char* put_hex(char* out, unsigned long value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    *out++ = hex[(value >> shift) & 0xF];
  return out;
}

inline char* put_escape(char* out, char kind, unsigned long value, int digits) {
  *out++ = '\\';
  *out++ = kind;
  return put_hex(out, value, digits);
}

// The step of the text at `in`, `available` bytes (at least one), whose
// first byte does not stand for itself: a kept escape, the separator between
// two lines' literals (which writes nothing), a control byte, or a whole
// UTF-8 character. Writes its text at `out`, adds its units to `units`, and
// returns how many bytes it takes; 0, writing nothing, for what it leaves to
// the reader's own steps: a literal's end, any other escape, a line break,
// a character cut short.
inline std::size_t literal_step(const unsigned char* in, std::size_t available, char*& out,
                                std::uint64_t& units) {
  const unsigned char c = in[0];
  const auto continues = [&](std::size_t count) {
    if (available < count) return false;
    for (std::size_t i = 1; i < count; ++i) {
      if ((in[i] & 0xC0) != 0x80) return false;
    }
    return true;
  };
  if (c == '\\') {
    if (available < 2 || !kept_after_backslash(in[1])) return 0;
    *out++ = '\\';
    *out++ = static_cast<char>(in[1]);
    ++units;
    return 2;
  }
  if (c == '"') {
    constexpr std::size_t rest = grammar::separator_rest_size;
    if (available <= rest || std::memcmp(in + 1, grammar::separator_rest, rest) != 0) return 0;
    return 1 + rest;
  }
  if (c < 0x80) {
    if (c == '\n' || c == '\r') return 0;
    if (c == '\t') {
      *out++ = '\\';
      *out++ = 't';
    } else {
      out = put_escape(out, 'u', c, 4);
    }
    ++units;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF && continues(2)) {
    out = put_escape(out, 'u', ((c & 0x1Fu) << 6) | (in[1] & 0x3Fu), 4);
    ++units;
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && continues(3)) {
    out = put_escape(out, 'u', ((c & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu), 4);
    ++units;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && continues(4)) {
    const unsigned long code_point =
        ((c & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) | ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu);
    out = put_escape(out, 'U', code_point, 8);
    units += 2;
    return 4;
  }
  return 0;
}

}  // namespace
}  // namespace score2cs

#endif
