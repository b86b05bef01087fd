// The AVX-512 kernel as a whole: its loop (text_kernel_avx512_loop.hpp),
// and for a conversion that skips comments silently, the comments stripped
// a block at a time by vpcompressb (comment_strip.hpp). Written with Intel's
// intrinsic names, like the loop: the native kernel and the tests' SIMDe
// build both include it after the intrinsics.
#ifndef SCORE2CS_TEXT_KERNEL_AVX512_STRIP_HPP
#define SCORE2CS_TEXT_KERNEL_AVX512_STRIP_HPP

#include "comment_strip.hpp"
#include "text_kernel_avx512_loop.hpp"

namespace score2cs {
namespace {

struct avx512_strip {
  // Written out, since GCC compiles an implicit constructor for the default
  // target, not for the region's.
  avx512_strip()
      : line_feed(_mm512_set1_epi8('\n')),
        slash(_mm512_set1_epi8('/')),
        asterisk(_mm512_set1_epi8('*')),
        // Bytes 10 and 13 of each lane, the rest 0x80.
        break_of_nibble(
            _mm512_set4_epi32(static_cast<int>(0x80800D80u), static_cast<int>(0x800A8080u),
                              static_cast<int>(0x80808080u), static_cast<int>(0x80808080u))) {}

  const __m512i line_feed, slash, asterisk;
  // For each low nibble, the line break that has it (0x80, which no byte
  // that vpshufb looks up matches, for the others): the line breaks in one
  // compare, with no mask of carriage returns to join.
  const __m512i break_of_nibble;
  // Its scan and compress are few steps, and leave room for the arithmetic
  // of a block's comments, which costs no mispredicted branch.
  static constexpr bool resolves_every_block = true;

  comment_scan scan(const unsigned char* at) const {
    const __m512i bytes = _mm512_loadu_si512(at);
    const __m512i next = _mm512_loadu_si512(at + 1);
    const std::uint64_t slashes = _mm512_cmpeq_epi8_mask(bytes, slash);
    const std::uint64_t asterisks = _mm512_cmpeq_epi8_mask(bytes, asterisk);
    const std::uint64_t line_feeds = _mm512_cmpeq_epi8_mask(bytes, line_feed);
    const std::uint64_t next_slashes = _mm512_cmpeq_epi8_mask(next, slash);
    return {slashes & next_slashes, slashes & _mm512_cmpeq_epi8_mask(next, asterisk),
            asterisks & next_slashes, line_feeds,
            _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(break_of_nibble, bytes), bytes)};
  }

  static std::size_t compress(unsigned char* to, const unsigned char* at, std::uint64_t kept) {
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, _mm512_loadu_si512(at)));
    return static_cast<std::size_t>(__builtin_popcountll(kept));
  }
};

const unsigned char* convert_avx512(const unsigned char* in, const unsigned char* end,
                                    const unsigned char* limit, char*& out, text_state& state) {
  return convert_stripping_comments<avx512_strip>(convert_blocks_avx512, in, end, limit, out,
                                                  state);
}

}  // namespace
}  // namespace score2cs

#endif
