// The AVX-512 kernel's source compiled against SIMDe, which gives the same
// results as the instructions on any processor: a kernel for the tests and
// the fuzzer, never for the program.
#ifndef SCORE2CS_AVX512_KERNEL_SIMDE_HPP
#define SCORE2CS_AVX512_KERNEL_SIMDE_HPP

#include "text_kernels.hpp"

namespace score2cs {

// Named avx512-simde.
named_text_kernel avx512_kernel_through_simde();
// Its comment removal, and that removal's steps apart.
comment_removal_kernel avx512_removal_through_simde();
comment_removal_steps avx512_removal_steps_through_simde();

}  // namespace score2cs

#endif
