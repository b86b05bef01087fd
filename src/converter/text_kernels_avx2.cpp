// The AVX2 kernel: thirty-two bytes a scan, converted eight at a time by a
// byte shuffle. This file alone is compiled for AVX2, and the kernel runs only
// where the processor has it.
#include "text_kernel_parts.hpp"

#if defined(SCORE2CS_AVX2_KERNEL) && defined(__AVX2__)
#include <immintrin.h>

namespace score2cs {
namespace {

inline std::uint32_t byte_mask(__m256i found) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(found));
}

struct avx2_vector {
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i asterisk = _mm256_set1_epi8('*');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');

  block_scan scan(const unsigned char* in) const {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, line_feed),
                                     _mm256_cmpeq_epi8(bytes, carriage_return));
    __m256i opens = _mm256_and_si256(
        _mm256_cmpeq_epi8(bytes, slash),
        _mm256_or_si256(_mm256_cmpeq_epi8(next, slash), _mm256_cmpeq_epi8(next, asterisk)));
    return {byte_mask(breaks), byte_mask(_mm256_cmpeq_epi8(bytes, quote)), byte_mask(opens)};
  }
  __m128i escape8(const unsigned char* in, unsigned pattern) const {
    __m128i source =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), backslash);
    __m128i control =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(quote_shuffles.control[pattern]));
    return _mm_shuffle_epi8(source, control);
  }
  std::uint32_t line_feeds(const unsigned char* in) const {
    return byte_mask(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), line_feed));
  }
  std::uint32_t comment_closes(const unsigned char* in) const {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    return byte_mask(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, asterisk), _mm256_cmpeq_epi8(next, slash)));
  }
  static __m128i load16(const unsigned char* in) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  }
  static void store16(char* out, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
};

}  // namespace

const unsigned char* convert_text_avx2(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  return skipping_comments(convert_text_blocks<avx2_vector>, in, end, limit, out, state);
}

}  // namespace score2cs
#endif
