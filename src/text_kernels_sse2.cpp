// The SSE2 kernel: sixteen bytes at a time, on every x86-64 processor, and
// in WebAssembly with SIMD.
#include "text_kernel_parts.hpp"

#if defined(__x86_64__) || defined(_M_X64) || (defined(__EMSCRIPTEN__) && defined(__SSE2__))
#include <emmintrin.h>

namespace score2cs {
namespace {

inline __m128i load(const unsigned char* in) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
}

struct sse2_vector {
  static constexpr std::size_t width = 16;
  static constexpr unsigned bits_per_byte = 1;
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i quote = _mm_set1_epi8('"');

  block_masks masks(const unsigned char* in) const {
    __m128i bytes = load(in);
    __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, line_feed), _mm_cmpeq_epi8(bytes, carriage_return)),
        _mm_cmpeq_epi8(bytes, slash));
    return {static_cast<unsigned>(_mm_movemask_epi8(found)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))};
  }
  static void copy(char* out, const unsigned char* in) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), load(in));
  }

  // Sixteen bytes a store; each quote costs one more store.
  std::size_t copy_text(char* out, const unsigned char* in, std::size_t count) const {
    char* const start = out;
    std::size_t done = 0;
    while (done < count) {
      __m128i bytes = load(in + done);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      std::size_t window = count - done < 16 ? count - done : 16;
      unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))) &
                        ((1u << window) - 1);
      if (quotes == 0) {
        out += window;
        done += window;
        continue;
      }
      unsigned at = lowest_set_bit(quotes);
      out += at;
      *out++ = '\\';
      *out++ = '"';
      done += at + 1;
    }
    return static_cast<std::size_t>(out - start);
  }
};

}  // namespace

const unsigned char* convert_text_sse2(const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out, text_state& state) {
  return convert_text_blocks<sse2_vector>(in, end, limit, out, state);
}

}  // namespace score2cs
#endif
