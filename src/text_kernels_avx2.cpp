// The AVX2 kernel: thirty-two bytes at a time, quotes escaped by a byte
// shuffle. This file alone is compiled for AVX2, and the kernel runs only
// where the processor has it.
#include "text_kernel_parts.hpp"

#if defined(SCORE2CS_AVX2_KERNEL) && defined(__AVX2__)
#include <immintrin.h>

namespace score2cs {
namespace {

struct avx2_vector {
  static constexpr std::size_t width = 32;
  static constexpr unsigned bits_per_byte = 1;
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m128i quote16 = _mm_set1_epi8('"');
  const __m128i backslash16 = _mm_set1_epi8('\\');

  block_masks masks(const unsigned char* in) const {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i found = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, line_feed),
                                                    _mm256_cmpeq_epi8(bytes, carriage_return)),
                                    _mm256_cmpeq_epi8(bytes, slash));
    __m256i quotes = _mm256_cmpeq_epi8(bytes, quote);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(found)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(quotes))};
  }
  static void copy(char* out, const unsigned char* in) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
  }

  // The steps of copy_text_by_shuffle, on sixteen bytes.
  static __m128i load16(const unsigned char* in) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  }
  static void store16(char* out, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
  unsigned quotes16(__m128i bytes) const {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote16)));
  }
  __m128i escape8(__m128i bytes, unsigned pattern) const {
    __m128i control =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(quote_shuffles.control[pattern]));
    return _mm_blendv_epi8(_mm_shuffle_epi8(bytes, control), backslash16, control);
  }
  std::size_t copy_text(char* out, const unsigned char* in, std::size_t count) const {
    return copy_text_by_shuffle(*this, out, in, count);
  }
};

}  // namespace

const unsigned char* convert_text_avx2(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  return convert_text_blocks<avx2_vector>(in, end, limit, out, state);
}

}  // namespace score2cs
#endif
