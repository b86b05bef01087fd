// The text kernels: each converts a run of score bytes, from any state of
// the scalar machine to the state after them, exactly as the machine does.
// The scalar kernel is the machine itself; the vector kernels (SSE2, AVX2,
// NEON) are one algorithm (block_converter.hpp) over each processor's
// vectors, and are tested against it.
#ifndef SCORE2CS_TEXT_KERNELS_HPP
#define SCORE2CS_TEXT_KERNELS_HPP

#include <cstddef>
#include <string_view>
#include <vector>

#include "score_grammar.hpp"
#include "score_machine.hpp"

namespace score2cs {

// Converts [in, end) to `out` and returns the end of the text written;
// `out` needs text_room(end - in) bytes.
using text_kernel = char* (*)(machine_state& state, const unsigned char* in,
                              const unsigned char* end, char* out);

// The bytes that a kernel may write past its text.
constexpr std::size_t kernel_slack = 128;

// The room that `count` bytes of score need: the most text that they make,
// with the end of the score and what a kernel writes past it.
constexpr std::size_t text_room(std::size_t count) {
  return grammar::most_text_of(count) + kernel_slack;
}

struct named_text_kernel {
  const char* name;
  text_kernel run;
};

// Every kernel this processor can run, the scalar one first, named scalar,
// sse2, avx2 or neon.
std::vector<named_text_kernel> runnable_text_kernels();
// The one that conversions use: the fastest of them, unless one was pinned.
named_text_kernel best_text_kernel();
// Pins the runnable kernel of that name, for tests and benchmarks; false,
// changing nothing, where this processor runs none of that name.
bool pin_text_kernel(std::string_view name);

}  // namespace score2cs

#endif
