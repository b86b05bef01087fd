// The AVX-512 kernel's loop, written once with Intel's intrinsic names: the
// native kernel compiles it for AVX-512 (text_kernels_avx512.cpp), and the
// tests compile it against SIMDe, portable versions of the same intrinsics,
// so that it is tested on any processor. Whoever includes it provides the
// intrinsics first.
//
// Each step takes a block of 64 bytes. A block of plain text is stored as it
// is. Any other block is written sixteen bytes at a time: each byte is spread
// over four slots of a 64-byte vector, which hold what it may become, and a
// mask keeps the slots it does become, packed together by vpcompressb:
// - text: a backslash before a double quote, the byte, and the space and quote
//   that close the line's literal where a line break follows it;
// - the first line break of a run: the rest of the separator (space, plus,
//   line feed, quote), taken back at the end where no text follows the run;
// - any other line break: nothing.
// So a block costs the same whatever it holds, with no branch on its bytes;
// a slash that opens a comment ends the block there, and the run.
#ifndef SCORE2CS_TEXT_KERNEL_AVX512_LOOP_HPP
#define SCORE2CS_TEXT_KERNEL_AVX512_LOOP_HPP

#include "text_kernel_parts.hpp"

namespace score2cs {
namespace {

struct avx512_blocks {
  static constexpr std::size_t width = 64;
  // What a byte's four slots keep, a bit each; a code a byte.
  static constexpr char keep_escape = 1;      // the backslash before a quote
  static constexpr char keep_byte = 2;        // the byte itself
  static constexpr char keep_close = 12;      // the space and quote after it
  static constexpr char keep_separator = 31;  // all four, with the separator's bytes

  // Written out, since GCC compiles an implicit constructor for the default
  // target, not for the region's.
  avx512_blocks()
      : line_feed(_mm512_set1_epi8('\n')),
        carriage_return(_mm512_set1_epi8('\r')),
        slash(_mm512_set1_epi8('/')),
        asterisk(_mm512_set1_epi8('*')),
        quote(_mm512_set1_epi8('"')),
        text_slots(_mm512_set1_epi32(slots('\\', 0, ' ', '"'))),
        separator_slots(_mm512_set1_epi32(slots(' ', '+', '\n', '"'))),
        slot_bits(_mm512_set1_epi32(slots(1, 2, 4, 8))),
        separator_bit(_mm512_set1_epi8(16)),
        spread{spread_index(0), spread_index(1), spread_index(2), spread_index(3)} {}

  const __m512i line_feed, carriage_return, slash, asterisk, quote;
  const __m512i text_slots, separator_slots, slot_bits, separator_bit;
  // For each sixteenth of a block, the vector of its bytes, each four times.
  const __m512i spread[4];

  static int slots(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return static_cast<int>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
                            static_cast<std::uint32_t>(c) << 16 |
                            static_cast<std::uint32_t>(d) << 24);
  }
  static __m512i spread_index(int part) {
    alignas(64) unsigned char index[64];
    for (int i = 0; i < 64; ++i)
      index[i] = static_cast<unsigned char>(16 * part + i / 4);
    return _mm512_load_si512(index);
  }

  std::uint64_t breaks(__m512i bytes) const {
    return _mm512_cmpeq_epi8_mask(bytes, line_feed) |
           _mm512_cmpeq_epi8_mask(bytes, carriage_return);
  }

  // Writes the bytes of `codes` out from their slots; returns how many.
  std::size_t write_slots(char* out, __m512i bytes, __m512i codes, int part) const {
    const __m512i spread_bytes =
        _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, spread[part], bytes);
    const __m512i spread_codes =
        _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, spread[part], codes);
    const std::uint64_t keep = _mm512_test_epi8_mask(spread_codes, slot_bits);
    const std::uint64_t separator = _mm512_test_epi8_mask(spread_codes, separator_bit);
    // Slot 1 of each four is the byte itself.
    __m512i values = _mm512_mask_blend_epi8(0x2222222222222222, text_slots, spread_bytes);
    values = _mm512_mask_blend_epi8(separator, values, separator_slots);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, values));
    return static_cast<std::size_t>(__builtin_popcountll(keep));
  }
};

inline bool is_break(unsigned char byte) {
  return byte == '\n' || byte == '\r';
}

const unsigned char* convert_blocks_avx512(const unsigned char* in, const unsigned char* end,
                                           const unsigned char* limit, char*& out_ref,
                                           text_state& state_ref) {
  // Kept in locals, so that the stores of text, which may alias anything, do
  // not make the compiler reload them.
  char* out = out_ref;
  text_state state = state_ref;
  auto stop = [&](const unsigned char* at) {
    out_ref = out;
    state_ref = state;
    return at;
  };
  constexpr std::size_t width = avx512_blocks::width;
  // A block is scanned with the byte after it.
  auto block_fits = [&] { return in<limit&& static_cast<std::size_t>(end - in)> width; };
  // One byte at a time, while a separator is held or a comment or a line
  // break ended the text before; the loop starts after text.
  while (in < limit && (state.separator_held || state.at_line_start)) {
    const unsigned char* next = convert_bytes(in, end, in + 1, out, state);
    if (next == in) return stop(in);  // a comment
    in = next;
  }
  if (!block_fits()) return stop(convert_bytes(in, end, limit, out, state));

  const avx512_blocks blocks;
  // The text before the first block gets its closing space and quote here
  // where a break follows it; in the loop, the byte before a break does.
  if (is_break(*in)) {
    std::memcpy(out, separator_close, separator_close_size);
    out += separator_close_size;
  }
  std::uint64_t break_before = 0;  // whether the byte before the block is a break
  // After the loop, or at a comment: the byte before `at` was a break, and its
  // run wrote the separator whole, which is held back instead.
  auto hold_separator = [&] {
    out -= separator_rest_size;
    state.at_line_start = true;
    state.separator_held = true;
  };
  while (block_fits()) {
    const __m512i bytes = _mm512_loadu_si512(in);
    const __m512i next = _mm512_loadu_si512(in + 1);
    const std::uint64_t breaks = blocks.breaks(bytes);
    const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(bytes, blocks.quote);
    const std::uint64_t comments = _mm512_cmpeq_epi8_mask(bytes, blocks.slash) &
                                   (_mm512_cmpeq_epi8_mask(next, blocks.slash) |
                                    _mm512_cmpeq_epi8_mask(next, blocks.asterisk));
    // Plain text, and no break after it that its last byte would close.
    if ((breaks | quotes | comments) == 0 && !is_break(in[width])) {
      _mm512_storeu_si512(out, bytes);
      out += width;
      in += width;
      break_before = 0;
      continue;
    }
    // The bytes before the first comment (all when there is none).
    const std::uint64_t taken = (comments & (0 - comments)) - 1;
    const std::uint64_t text = ~breaks & taken;
    const std::uint64_t closes = text & blocks.breaks(next);
    const std::uint64_t runs = breaks & ~((breaks << 1) | break_before) & taken;
    const __m512i codes = _mm512_or_si512(
        _mm512_or_si512(
            _mm512_maskz_mov_epi8(text, _mm512_set1_epi8(avx512_blocks::keep_byte)),
            _mm512_maskz_mov_epi8(quotes & text, _mm512_set1_epi8(avx512_blocks::keep_escape))),
        _mm512_or_si512(
            _mm512_maskz_mov_epi8(closes, _mm512_set1_epi8(avx512_blocks::keep_close)),
            _mm512_maskz_mov_epi8(runs, _mm512_set1_epi8(avx512_blocks::keep_separator))));
    for (int part = 0; part < 4; ++part)
      out += blocks.write_slots(out, bytes, codes, part);
    if (comments != 0) {
      const unsigned at = lowest_set_bit(comments);
      if (at != 0 ? (breaks >> (at - 1)) & 1 : break_before) hold_separator();
      return stop(in + at);
    }
    break_before = breaks >> 63;
    in += width;
  }
  if (break_before != 0) {
    hold_separator();
  } else if (is_break(*in)) {
    // The last byte's close is written: the break after it is taken.
    state.at_line_start = true;
    state.separator_held = true;
    ++in;
  }
  return stop(convert_bytes(in, end, limit, out, state));
}

}  // namespace
}  // namespace score2cs

#endif
