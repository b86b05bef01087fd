// The text kernels: each converts a run of score bytes, from any state of
// the scalar machine to the state after them, exactly as the machine does.
// The scalar kernel is the machine itself; the vector kernels (SSE2, AVX2,
// NEON) are one algorithm (block_converter.hpp) over each processor's
// vectors, and are tested against it. Each vector kernel has --generate's
// scans too (block_scans.hpp), which the scalar one leaves to the portable
// code that they speed up.
#ifndef SCORE2CS_TEXT_KERNELS_HPP
#define SCORE2CS_TEXT_KERNELS_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "score_grammar.hpp"
#include "score_machine.hpp"
#include "utf8.hpp"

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

// Where a copy of the converter's C# literals into the C# file's stands:
// the text from `in` to `end`, the file's text written up to `out`, and the
// value's UTF-16 units so far.
struct literal_copy {
  const char* in;
  const char* end;
  char* out;
  // No text is written at or past it; a copy stores up to 64 bytes more.
  char* out_stop;
  std::uint64_t units;
};

// Copies the current literal's text from `in`, which is between two units
// of the value, as the C# file's literals write the same value: the bytes
// that stand for themselves and the escapes of a quote, a backslash, LF, CR
// and tab as they are, the separators between lines' literals dropped,
// control bytes and other characters as the file escapes them
// (literal_step.hpp). Stops between two units, before a step that it leaves
// to the caller (a literal's end, other escapes, a line break), before a
// step whose text would not fit before `out_stop`, or where fewer than 128
// bytes of text are left.
using literal_copier = void (*)(literal_copy& copy);

struct named_text_kernel {
  const char* name;
  text_kernel run;
  // --generate's scans; none for the scalar kernel.
  utf8_scan whole_utf8 = nullptr;
  literal_copier copy_literals = nullptr;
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
