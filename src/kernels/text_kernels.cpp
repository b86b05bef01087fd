/*
 * Lists the kernels that can run here and keeps the one that conversions use. The list goes from
 * the plainest to the preferred, and its last entry becomes the choice on first use; pinning
 * replaces that choice for later callers. A score_converter takes its kernel when it is built, so
 * one that already exists keeps what it has.
 */
#include "text_kernels.hpp"

#include "cpu_features.hpp"

namespace score2cs {

// The vector kernels that this build compiles (cpu_features.hpp), each in a
// file of its own.
char* convert_text_sse2(machine_state&, const unsigned char*, const unsigned char*, char*);
char* convert_text_avx2(machine_state&, const unsigned char*, const unsigned char*, char*);
char* convert_text_neon(machine_state&, const unsigned char*, const unsigned char*, char*);
std::size_t whole_utf8_sse2(const unsigned char*, std::size_t);
std::size_t whole_utf8_avx2(const unsigned char*, std::size_t);
std::size_t whole_utf8_neon(const unsigned char*, std::size_t);
void copy_literals_sse2(literal_copy&);
void copy_literals_avx2(literal_copy&);
void copy_literals_neon(literal_copy&);

namespace {

char* convert_text_scalar(machine_state& state, const unsigned char* in, const unsigned char* end,
                          char* out) {
  return run_machine(state, in, end, out);
}

named_text_kernel& chosen_kernel() {
  // Set up once, at the first call; the order of the push_backs below therefore decides the
  // default.
  static named_text_kernel chosen = runnable_text_kernels().back();
  return chosen;
}

}  // namespace

std::vector<named_text_kernel> runnable_text_kernels() {
  // The two scans stay null here, so check them before a call.
  std::vector<named_text_kernel> kernels = {{"scalar", convert_text_scalar}};
#if SCORE2CS_SSE2_KERNEL
  kernels.push_back({"sse2", convert_text_sse2, whole_utf8_sse2, copy_literals_sse2});
#endif
#if SCORE2CS_AVX2_KERNEL
  // Being compiled in is not enough: the processor is asked at run time.
  if (cpu_runs_avx2_kernel())
    kernels.push_back({"avx2", convert_text_avx2, whole_utf8_avx2, copy_literals_avx2});
#endif
#if SCORE2CS_NEON_KERNEL
  kernels.push_back({"neon", convert_text_neon, whole_utf8_neon, copy_literals_neon});
#endif
  return kernels;
}

named_text_kernel best_text_kernel() {
  return chosen_kernel();
}

bool pin_text_kernel(std::string_view name) {
  for (const named_text_kernel& kernel : runnable_text_kernels()) {
    if (name == kernel.name) {
      // Writes through the reference into the static itself. No lock guards it, so pin before
      // other threads ask for a kernel.
      chosen_kernel() = kernel;
      return true;
    }
  }
  return false;
}

}  // namespace score2cs
