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
  static constexpr bool checks_utf8 = true;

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
  // Whether any of the 64 bytes at `in` is not where UTF-8 has it, read
  // with the three bytes before them (utf8_fault_tables).
  static bool utf8_faults(const unsigned char* in) {
    const __m256i faults = _mm256_or_si256(utf8_faults32(in), utf8_faults32(in + 32));
    return !_mm256_testz_si256(faults, faults);
  }
  static __m256i table(const signed char (&entries)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
  }
  static __m256i utf8_faults32(const unsigned char* in) {
    const __m256i low_half = _mm256_set1_epi8(0x0F);
    const __m256i input = load(in), before = load(in - 1);
    const __m256i by_tables = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(table(utf8_fault_tables.first_high),
                                _mm256_and_si256(_mm256_srli_epi16(before, 4), low_half)),
            _mm256_shuffle_epi8(table(utf8_fault_tables.first_low),
                                _mm256_and_si256(before, low_half))),
        _mm256_shuffle_epi8(table(utf8_fault_tables.second_high),
                            _mm256_and_si256(_mm256_srli_epi16(input, 4), low_half)));
    // The third or fourth byte of a character: its high bit set.
    const __m256i later = _mm256_or_si256(_mm256_subs_epu8(load(in - 2), _mm256_set1_epi8(0x60)),
                                          _mm256_subs_epu8(load(in - 3), _mm256_set1_epi8(0x70)));
    return _mm256_xor_si256(_mm256_and_si256(later, _mm256_set1_epi8(-128)), by_tables);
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

std::size_t whole_utf8_avx2(const unsigned char* bytes, std::size_t count) {
  return whole_utf8_characters<avx2>(bytes, count);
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
