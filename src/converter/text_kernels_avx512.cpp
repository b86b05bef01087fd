// The AVX-512 kernel: sixty-four bytes a block, each byte spread over four
// slots and the slots it becomes packed by vpcompressb (AVX-512 VBMI2), the
// spreading done by vpermb (VBMI). Its functions alone are compiled for
// AVX-512, by a target region around them, and the kernel runs only where
// the processor and the system have it.
#include "cpu_features.hpp"

#if SCORE2CS_AVX512_KERNEL
// The instructions are those that cpu_runs_avx512_kernel() asks for. Every
// header that the region's code uses comes first, outside the region,
// so that no inline function shared with other files is compiled for AVX-512.
#include <immintrin.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_kernels.hpp"

#if defined(__clang__)
#pragma clang attribute push(                                                                    \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
#endif

// The kernel's loop, its comment stripping and the shared parts, with
// internal linkage, compiled here for AVX-512.
#include "comment_removal_blocks.hpp"
#include "text_kernel_avx512_strip.hpp"

namespace score2cs {

const unsigned char* convert_text_avx512(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out,
                                         text_state& state) {
  return convert_avx512(in, end, limit, out, state);
}

std::size_t remove_comments_avx512(comment_removal_state& state, unsigned char* bytes,
                                   std::size_t blocks) {
  return remove_comment_blocks<avx512_strip, false>(state, bytes, blocks);
}

comment_removal_steps removal_steps_avx512() {
  return removal_steps_on<avx512_strip, false>();
}

}  // namespace score2cs
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
