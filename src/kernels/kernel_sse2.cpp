// The SSE2 kernel: every x86-64 has it, and WebAssembly SIMD carries it. It
// has no byte shuffle, so escaped bytes get their prefix one at a time.
#include "cpu_features.hpp"

#if SCORE2CS_SSE2_KERNEL
#include <emmintrin.h>

#include <cstdint>

#include "block_scans.hpp"

namespace score2cs {
namespace {

// The SSE2 operations as static functions, handed as a type to the shared block algorithm, so that
// it calls them without any dispatch at run time.
struct sse2 {
  using vector = __m128i;
  static constexpr std::size_t width = 16;
  static constexpr bool shuffles = false;
  static constexpr bool checks_utf8 = false;
  // Reports a fault without reading a byte, which agrees with checks_utf8: this kernel vouches for
  // no block.
  static bool utf8_faults(const unsigned char*) { return true; }

  static vector load(const unsigned char* in) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  }
  static void store(char* out, vector bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
  static vector splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static vector equal(vector a, vector b) { return _mm_cmpeq_epi8(a, b); }
  // The comparison is signed: 0xC3 counts as -61, so bytes from 0x80 up are below every ASCII
  // byte.
  static vector greater(vector a, vector b) { return _mm_cmpgt_epi8(a, b); }
  static vector either(vector a, vector b) { return _mm_or_si128(a, b); }
  // Bit n of the mask stands for byte n of the 64: byte 5 of found[2] gives bit 2 * 16 + 5 = 37.
  // Each half-word is widened first, as a 32-bit value cannot be shifted by 32 or 48.
  static std::uint64_t bits(const vector (&found)[4]) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 4; ++i)
      mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found[i])))
              << (16 * i);
    return mask;
  }
  // Leaves `out` untouched, in keeping with `shuffles` being false.
  static void escape8(char*, const unsigned char*, unsigned) {}
};

}  // namespace

char* convert_text_sse2(machine_state& state, const unsigned char* in, const unsigned char* end,
                        char* out) {
  return convert_blocks<sse2>(state, in, end, out);
}

std::size_t whole_utf8_sse2(const unsigned char* bytes, std::size_t count) {
  return whole_utf8_characters<sse2>(bytes, count);
}

void copy_literals_sse2(literal_copy& copy) {
  copy_literal_text<sse2>(copy);
}

}  // namespace score2cs
#endif
