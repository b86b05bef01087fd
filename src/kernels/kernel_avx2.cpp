// The AVX2 kernel: 32 bytes a vector, escaped bytes given their prefix eight
// at a time by a byte shuffle. Its functions alone are compiled for AVX2, by
// a target region around them, and the kernel runs only where the processor
// has it.
#include "cpu_features.hpp"

#if SCORE2CS_AVX2_KERNEL
// The instructions are those that cpu_runs_avx2_kernel() asks for. Every
// header that the region's code uses comes first, outside the region, so
// that no inline function shared with other files is compiled for AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "score_grammar.hpp"
#include "score_machine.hpp"
#include "text_kernels.hpp"
#include "utf8.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

// The algorithm, with internal linkage, compiled here for AVX2.
#include "block_scans.hpp"

namespace score2cs {
namespace {

struct avx2 {
  using vector = __m256i;
  static constexpr std::size_t width = 32;
  static constexpr bool shuffles = true;

  static vector load(const unsigned char* in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  }
  static void store(char* out, vector bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  }
  static vector splat(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static vector equal(vector a, vector b) { return _mm256_cmpeq_epi8(a, b); }
  static vector greater(vector a, vector b) { return _mm256_cmpgt_epi8(a, b); }
  static vector either(vector a, vector b) { return _mm256_or_si256(a, b); }
  static std::uint64_t bits(const vector (&found)[2]) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(found[0])) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(found[1])))
               << 32;
  }
  static void escape8(char* out, const unsigned char* in, unsigned pattern) {
    const __m128i source = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
                                              _mm_set1_epi8(grammar::escape_prefix));
    const __m128i control =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(escape_shuffles.control[pattern]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, control));
  }
};

}  // namespace

char* convert_text_avx2(machine_state& state, const unsigned char* in, const unsigned char* end,
                        char* out) {
  return convert_blocks<avx2>(state, in, end, out);
}

namespace {

// The classes of a byte's faults as UTF-8, a bit each, found from the byte
// before it (its high and low half) and its own high half: a byte is at
// fault where all three tables share a bit, or where the byte two or three
// before it leads a longer character and it is no continuation (or the
// reverse, a continuation byte too many).
constexpr char too_short = 1, too_long = 2, overlong_3 = 4, too_large = 8, surrogate = 16,
               overlong_2 = 32, too_large_1000 = 64, overlong_4 = 64, two_continuations = -128;
constexpr char carry = too_short | too_long | two_continuations;

__m256i lanes(const char (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// The bytes of the 32 at `in` that are not where UTF-8 has them, all ones
// or some bits; none where the three bytes before them are there and whole.
__m256i utf8_faults(const unsigned char* in) {
  static constexpr char first_high[16] = {too_long,
                                          too_long,
                                          too_long,
                                          too_long,
                                          too_long,
                                          too_long,
                                          too_long,
                                          too_long,
                                          two_continuations,
                                          two_continuations,
                                          two_continuations,
                                          two_continuations,
                                          too_short | overlong_2,
                                          too_short,
                                          too_short | overlong_3 | surrogate,
                                          too_short | too_large | too_large_1000 | overlong_4};
  static constexpr char first_low[16] = {carry | overlong_3 | overlong_2 | overlong_4,
                                         carry | overlong_2,
                                         carry,
                                         carry,
                                         carry | too_large,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000 | surrogate,
                                         carry | too_large | too_large_1000,
                                         carry | too_large | too_large_1000};
  static constexpr char second_high[16] = {
      too_short,
      too_short,
      too_short,
      too_short,
      too_short,
      too_short,
      too_short,
      too_short,
      too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,
      too_long | overlong_2 | two_continuations | overlong_3 | too_large,
      too_long | overlong_2 | two_continuations | surrogate | too_large,
      too_long | overlong_2 | two_continuations | surrogate | too_large,
      too_short,
      too_short,
      too_short,
      too_short};
  const __m256i low_half = _mm256_set1_epi8(0x0F);
  const __m256i input = avx2::load(in), prev1 = avx2::load(in - 1);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(lanes(first_high),
                                           _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_half)),
                       _mm256_shuffle_epi8(lanes(first_low), _mm256_and_si256(prev1, low_half))),
      _mm256_shuffle_epi8(lanes(second_high),
                          _mm256_and_si256(_mm256_srli_epi16(input, 4), low_half)));
  // A third or fourth byte of a character: its high bit set.
  const __m256i later =
      _mm256_or_si256(_mm256_subs_epu8(avx2::load(in - 2), _mm256_set1_epi8(0x60)),
                      _mm256_subs_epu8(avx2::load(in - 3), _mm256_set1_epi8(0x70)));
  return _mm256_xor_si256(_mm256_and_si256(later, _mm256_set1_epi8(-128)), special);
}

}  // namespace

// The first window by the steps of whole_utf8_characters, then each window
// checked whole by table lookups (every byte against the three before it),
// the steps again only from the character where a window finds a fault.
std::size_t whole_utf8_avx2(const unsigned char* bytes, std::size_t count) {
  constexpr std::size_t reach = 64 + 3;
  if (count < 2 * reach) return whole_utf8_characters<avx2>(bytes, count);
  std::size_t at = whole_utf8_characters<avx2>(bytes, reach + 63);
  if (at < 64) return at;
  // Back to the first byte of the last character that begins before `at`,
  // where that character may reach `at` and its end is not yet checked.
  const auto back_to_character = [&] {
    for (std::size_t back = 1; back <= 3; ++back) {
      const unsigned char byte = bytes[at - back];
      if (byte < 0x80) return;
      if (byte >= 0xC0) {
        at -= back;
        return;
      }
    }
  };
  while (count - at >= reach) {
    const unsigned char* const in = bytes + at;
    if (_mm256_movemask_epi8(_mm256_or_si256(avx2::load(in), avx2::load(in + 32))) == 0 &&
        in[-1] < 0xC0 && in[-2] < 0xE0 && in[-3] < 0xF0) {
      at += 64;
      continue;
    }
    const __m256i faults = _mm256_or_si256(utf8_faults(in), utf8_faults(in + 32));
    if (!_mm256_testz_si256(faults, faults)) {
      back_to_character();
      return at + whole_utf8_characters<avx2>(bytes + at, count - at);
    }
    at += 64;
  }
  back_to_character();
  return at;
}

void copy_literals_avx2(literal_copy& copy) {
  copy_literal_text<avx2>(copy);
}

}  // namespace score2cs

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
