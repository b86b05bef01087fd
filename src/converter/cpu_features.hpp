// What the processor offers the text kernels, in one place: which vector
// kernels this build compiles, and whether this processor runs the AVX2 and
// AVX-512 ones.
// The choice rests on the compiler's own macros alone, so that any compiler
// given every source file builds the same program as the CMake build: a
// kernel for wider instructions marks its code with target attributes rather
// than needing flags of its own.
#ifndef SCORE2CS_CPU_FEATURES_HPP
#define SCORE2CS_CPU_FEATURES_HPP

// SSE2: every x86-64, and in WebAssembly, where emscripten translates it.
#if defined(__x86_64__) || defined(_M_X64) || (defined(__EMSCRIPTEN__) && defined(__SSE2__))
#define SCORE2CS_SSE2_KERNEL 1
#endif
// NEON: every 64-bit Arm.
#if defined(__aarch64__) || defined(_M_ARM64)
#define SCORE2CS_NEON_KERNEL 1
#endif
// AVX2 (with BMI1, BMI2 and POPCNT): on x86-64 with GCC or clang, which
// compile its file's functions for those instructions by target attributes;
// whether it runs is asked at start-up.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define SCORE2CS_AVX2_KERNEL 1
#endif
// AVX-512 (F, BW, VL, VBMI and VBMI2, with BMI1, BMI2 and POPCNT): the same.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define SCORE2CS_AVX512_KERNEL 1
#endif

namespace score2cs {

// Whether this processor runs the AVX2 kernel (AVX2, BMI1, BMI2, POPCNT).
inline bool cpu_runs_avx2_kernel() {
#if SCORE2CS_AVX2_KERNEL
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Whether this processor runs the AVX-512 kernel. The compiler's checks ask
// CPUID for the instructions and XCR0 for whether the system saves the
// 512-bit registers: both must allow them.
inline bool cpu_runs_avx512_kernel() {
#if SCORE2CS_AVX512_KERNEL
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && cpu_runs_avx2_kernel();
#else
  return false;
#endif
}

}  // namespace score2cs

#endif
