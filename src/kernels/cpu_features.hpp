// What the processor offers the text kernels, in one place: which vector
// kernels this build compiles, and whether this processor runs the AVX2 one.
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
// Where the C library is glibc, it has asked CPUID and XCR0 already, before
// main, and has the header to ask it (glibc 2.33 on): the kernels ask it, not
// the compiler's checks, whose own start-up asks CPUID again (each question
// costs about 1.5 us in a virtual machine).
#if SCORE2CS_AVX2_KERNEL && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// Its inline functions answer C's _Bool, which C++ knows as bool (g++ knows
// both; clang, in standard C++, only bool).
#if !defined(_Bool)
#define _Bool bool
#define SCORE2CS_BOOL_SPELLED_FOR_GLIBC 1
#endif
#include <sys/platform/x86.h>
#if SCORE2CS_BOOL_SPELLED_FOR_GLIBC
#undef _Bool
#undef SCORE2CS_BOOL_SPELLED_FOR_GLIBC
#endif
#if defined(CPU_FEATURE_ACTIVE)
#define SCORE2CS_GLIBC_CPU_FEATURES 1
#endif
#endif
#endif

namespace score2cs {

// Whether this processor runs the AVX2 kernel (AVX2, BMI1, BMI2, POPCNT).
inline bool cpu_runs_avx2_kernel() {
#if SCORE2CS_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(POPCNT);
#elif SCORE2CS_AVX2_KERNEL
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace score2cs

#endif
