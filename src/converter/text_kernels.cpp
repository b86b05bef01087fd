/*
 * Decides at run time which text kernel and which comment removal a conversion uses. The runnable
 * kernels are listed from what the build compiled and what the processor supports; the last entry
 * becomes the default, held in one shared variable that pinning overwrites. Removals sit in a
 * table of their own, looked up by kernel name and checked against the same list, so a name must
 * be spelled alike in both. That lookup ignores the pinned choice and goes by the name passed in.
 */
#include "text_kernels.hpp"

#include "cpu_features.hpp"

namespace score2cs {

// The vector kernels that this build compiles (cpu_features.hpp), each in a
// file of its own.
#if SCORE2CS_SSE2_KERNEL
const unsigned char* convert_text_sse2(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);
#endif
#if SCORE2CS_AVX2_KERNEL
const unsigned char* convert_text_avx2(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);
#endif
#if SCORE2CS_AVX512_KERNEL
const unsigned char* convert_text_avx512(const unsigned char*, const unsigned char*,
                                         const unsigned char*, char*&, text_state&);
#endif
#if SCORE2CS_NEON_KERNEL
const unsigned char* convert_text_neon(const unsigned char*, const unsigned char*,
                                       const unsigned char*, char*&, text_state&);
#endif
// And their comment removals.
#if SCORE2CS_SSE2_KERNEL
std::size_t remove_comments_sse2(comment_removal_state&, unsigned char*, std::size_t);
comment_removal_steps removal_steps_sse2();
#endif
#if SCORE2CS_AVX2_KERNEL
std::size_t remove_comments_avx2(comment_removal_state&, unsigned char*, std::size_t);
comment_removal_steps removal_steps_avx2();
#endif
#if SCORE2CS_AVX512_KERNEL
std::size_t remove_comments_avx512(comment_removal_state&, unsigned char*, std::size_t);
comment_removal_steps removal_steps_avx512();
#endif
#if SCORE2CS_NEON_KERNEL
std::size_t remove_comments_neon(comment_removal_state&, unsigned char*, std::size_t);
comment_removal_steps removal_steps_neon();
#endif

std::vector<named_text_kernel> runnable_text_kernels() {
  // The order matters: chosen_kernel() takes the last entry as the default, so a faster kernel
  // goes after the slower ones. Where SSE2 and AVX2 run but AVX-512 does not, the list is scalar,
  // sse2, avx2, and avx2 is chosen.
  std::vector<named_text_kernel> kernels = {{"scalar", convert_text_scalar}};
#if SCORE2CS_SSE2_KERNEL
  kernels.push_back({"sse2", convert_text_sse2});
#endif
#if SCORE2CS_AVX2_KERNEL
  if (cpu_runs_avx2_kernel()) kernels.push_back({"avx2", convert_text_avx2});
#endif
#if SCORE2CS_AVX512_KERNEL
  if (cpu_runs_avx512_kernel()) kernels.push_back({"avx512", convert_text_avx512});
#endif
#if SCORE2CS_NEON_KERNEL
  kernels.push_back({"neon", convert_text_neon});
#endif
  return kernels;
}

namespace {

named_text_kernel& chosen_kernel() {
  // Set on the first call; back() needs a list that is not empty, which the scalar entry ensures.
  // Pin before other threads convert: the language guards this initialisation, not later
  // assignments.
  static named_text_kernel chosen = runnable_text_kernels().back();
  return chosen;
}

}  // namespace

named_text_kernel best_text_kernel() {
  return chosen_kernel();
}

bool pin_text_kernel(std::string_view name) {
  // Searches the runnable kernels, so that avx512 cannot be pinned on a processor without its
  // instructions.
  for (const named_text_kernel& kernel : runnable_text_kernels()) {
    if (name == kernel.name) {
      chosen_kernel() = kernel;
      return true;
    }
  }
  return false;
}

namespace {

// Each kernel's removal and its steps, the one in plain C++ first.
struct kernel_removal {
  std::string_view kernel_name;
  comment_removal_kernel remove;
  comment_removal_steps (*steps)();
};

constexpr kernel_removal kernel_removals[] = {
    {"scalar", remove_comments_scalar, removal_steps_scalar},
#if SCORE2CS_SSE2_KERNEL
    {"sse2", remove_comments_sse2, removal_steps_sse2},
#endif
#if SCORE2CS_AVX2_KERNEL
    {"avx2", remove_comments_avx2, removal_steps_avx2},
#endif
#if SCORE2CS_AVX512_KERNEL
    {"avx512", remove_comments_avx512, removal_steps_avx512},
#endif
#if SCORE2CS_NEON_KERNEL
    {"neon", remove_comments_neon, removal_steps_neon},
#endif
};

// The removal of the kernel of that name where this processor runs it,
// else the one in plain C++.
const kernel_removal& removal_of(std::string_view kernel_name) {
  // The table holds what was compiled, which may be more than this processor runs, so a match
  // there is not enough. For avx512 on a processor without it, this stays false and row 0 is
  // returned, which is why scalar must stay first.
  bool runnable = false;
  for (const named_text_kernel& kernel : runnable_text_kernels())
    runnable = runnable || kernel_name == kernel.name;
  for (const kernel_removal& removal : kernel_removals)
    if (runnable && removal.kernel_name == kernel_name) return removal;
  return kernel_removals[0];
}

}  // namespace

comment_removal_kernel comment_removal_of(std::string_view kernel_name) {
  return removal_of(kernel_name).remove;
}

comment_removal_steps comment_removal_steps_of(std::string_view kernel_name) {
  return removal_of(kernel_name).steps();
}

}  // namespace score2cs
