// SIMDe provides AVX-512 F, BW and VBMI under Intel's names; what it lacks
// (VBMI2's vpcompressb, a byte at a time, and BMI's tzcnt) is written here,
// for this build alone. The kernel's loop is then the native kernel's, unchanged.
#include "avx512_kernel_simde.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

// SIMDe's 512-bit vectors pass between functions of this file alone, all of
// internal linkage, so that how another build would pass them is no matter.
#pragma GCC diagnostic ignored "-Wpsabi"

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace score2cs {
namespace {

// vpcompressb: the bytes of `bytes` that `keep` marks, packed from the
// first, the rest zero.
simde__m512i compress_bytes(simde__mmask64 keep, simde__m512i bytes) {
  unsigned char in[64], out[64] = {};
  simde_mm512_storeu_si512(in, bytes);
  std::size_t count = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if ((keep >> i) & 1) out[count++] = in[i];
  }
  return simde_mm512_loadu_si512(out);
}

// BMI's tzcnt: the trailing zeros, 64 for none.
std::uint64_t trailing_zeros(std::uint64_t mask) {
  return mask != 0 ? static_cast<std::uint64_t>(__builtin_ctzll(mask)) : 64;
}

}  // namespace
}  // namespace score2cs

#define _mm512_maskz_compress_epi8 score2cs::compress_bytes
#define _tzcnt_u64 score2cs::trailing_zeros

#include "comment_removal_blocks.hpp"
#include "text_kernel_avx512_strip.hpp"

namespace score2cs {

named_text_kernel avx512_kernel_through_simde() {
  return {"avx512-simde",
          [](const unsigned char* in, const unsigned char* end, const unsigned char* limit,
             char*& out, text_state& state) { return convert_avx512(in, end, limit, out, state); }};
}

comment_removal_kernel avx512_removal_through_simde() {
  return remove_comment_blocks<avx512_strip, false>;
}

comment_removal_steps avx512_removal_steps_through_simde() {
  return removal_steps_on<avx512_strip, false>();
}

}  // namespace score2cs
