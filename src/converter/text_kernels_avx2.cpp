// The AVX2 kernel: thirty-two bytes a scan, converted eight at a time by a
// byte shuffle. Its functions alone are compiled for AVX2, by a target region
// around them, and the kernel runs only where the processor has it.
#include "cpu_features.hpp"

#if SCORE2CS_AVX2_KERNEL
// The instructions are those that cpu_runs_avx2_kernel() asks for. Every
// header that the region's code uses comes first, outside the region,
// so that no inline function shared with other files is compiled for AVX2.
#include <immintrin.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_kernels.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

// The shared loop and comment stripping, with internal linkage, compiled
// here for AVX2.
#include "comment_removal_blocks.hpp"
#include "comment_strip.hpp"
#include "text_kernel_parts.hpp"

namespace score2cs {
namespace {

inline std::uint32_t byte_mask(__m256i found) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(found));
}

struct avx2_vector {
  // Written out, since GCC compiles an implicit constructor for the default
  // target, not for the region's.
  avx2_vector()
      : line_feed(_mm256_set1_epi8('\n')),
        carriage_return(_mm256_set1_epi8('\r')),
        slash(_mm256_set1_epi8('/')),
        asterisk(_mm256_set1_epi8('*')),
        quote(_mm256_set1_epi8('"')),
        backslash(_mm_set1_epi8('\\')) {}

  const __m256i line_feed;
  const __m256i carriage_return;
  const __m256i slash;
  const __m256i asterisk;
  const __m256i quote;
  const __m128i backslash;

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
  static void copy32(char* out, const void* in) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_loadu_si256(static_cast<const __m256i*>(in)));
  }
};

// For a conversion that skips comments silently: the comment rule's masks
// from two scans of 32 bytes, and the kept bytes packed eight at a time by
// a shuffle.
struct avx2_strip {
  // Written out, as avx2_vector's is, so that it is compiled for the region.
  avx2_strip() : vector() {}

  const avx2_vector vector;

  comment_scan scan(const unsigned char* at) const {
    return joined_scans(scan32(at), scan32(at + 32));
  }

  // The masks of 32 bytes, in the low half of each.
  comment_scan scan32(const unsigned char* at) const {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i slashes = _mm256_cmpeq_epi8(bytes, vector.slash);
    const __m256i next_slashes = _mm256_cmpeq_epi8(next, vector.slash);
    const __m256i line_feeds = _mm256_cmpeq_epi8(bytes, vector.line_feed);
    return {
        byte_mask(_mm256_and_si256(slashes, next_slashes)),
        byte_mask(_mm256_and_si256(slashes, _mm256_cmpeq_epi8(next, vector.asterisk))),
        byte_mask(_mm256_and_si256(_mm256_cmpeq_epi8(bytes, vector.asterisk), next_slashes)),
        byte_mask(line_feeds),
        byte_mask(_mm256_or_si256(line_feeds, _mm256_cmpeq_epi8(bytes, vector.carriage_return)))};
  }

  static std::size_t compress(unsigned char* to, const unsigned char* at, std::uint64_t kept) {
    unsigned char* const start = to;
    for (unsigned group = 0; group < 64; group += 8) {
      const auto pattern = static_cast<unsigned>(kept >> group) & 0xFF;
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + group));
      const __m128i control =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep_shuffles.control[pattern]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, control));
      to += count_set_bits(pattern);
    }
    return static_cast<std::size_t>(to - start);
  }
};

}  // namespace

const unsigned char* convert_text_avx2(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  auto convert = [](const unsigned char* from, const unsigned char* to, const unsigned char* stop,
                    char*& written, text_state& now) {
    return skipping_comments(convert_text_blocks<avx2_vector>, from, to, stop, written, now);
  };
  return convert_stripping_comments<avx2_strip>(convert, in, end, limit, out, state);
}

std::size_t remove_comments_avx2(comment_removal_state& state, unsigned char* bytes,
                                 std::size_t blocks) {
  return remove_comment_blocks<avx2_strip, false>(state, bytes, blocks);
}

comment_removal_steps removal_steps_avx2() {
  return removal_steps_on<avx2_strip, false>();
}

}  // namespace score2cs
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
