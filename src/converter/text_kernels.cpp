#include "text_kernels.hpp"

#include <cstring>

#include "text_kernel_parts.hpp"

// SCORE2CS_AVX2_KERNEL comes from the build, which compiles the AVX2 file
// for AVX2 where the compiler can.
// In WebAssembly, SSE2 is the SIMD that emscripten translates.
#if defined(__x86_64__) || defined(_M_X64) || (defined(__EMSCRIPTEN__) && defined(__SSE2__))
#define SCORE2CS_SSE2_KERNEL 1
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define SCORE2CS_NEON_KERNEL 1
#endif

namespace score2cs {

// The vector kernels, each in a file of its own.
const unsigned char* convert_text_sse2(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);
const unsigned char* convert_text_avx2(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);
const unsigned char* convert_text_neon(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);

const unsigned char* convert_text_scalar(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out,
                                         text_state& state) {
  return skipping_comments(convert_bytes, in, end, limit, out, state);
}

std::vector<named_text_kernel> runnable_text_kernels() {
  std::vector<named_text_kernel> kernels = {{"scalar", convert_text_scalar}};
#if SCORE2CS_SSE2_KERNEL
  kernels.push_back({"SSE2", convert_text_sse2});
#endif
#if defined(SCORE2CS_AVX2_KERNEL)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
    kernels.push_back({"AVX2", convert_text_avx2});
  }
#endif
#if SCORE2CS_NEON_KERNEL
  kernels.push_back({"NEON", convert_text_neon});
#endif
  return kernels;
}

named_text_kernel best_text_kernel() {
  static const named_text_kernel best = runnable_text_kernels().back();
  return best;
}

}  // namespace score2cs
