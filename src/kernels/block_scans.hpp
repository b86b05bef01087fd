// --generate's two passes, a window of 64 bytes at a time over the same
// wrappers as the converter's algorithm (block_converter.hpp): the check
// that a score is UTF-8, and the copy of the converter's C# literals into
// the file's. Each window's masks find the bytes that need a step; the runs
// between them go whole, and each step is taken by itself, so the cost goes
// with those bytes, not with every byte.
// Internal to the kernels' files, with internal linkage, as the algorithm is.
#ifndef SCORE2CS_BLOCK_SCANS_HPP
#define SCORE2CS_BLOCK_SCANS_HPP

#include <cstddef>
#include <cstdint>

#include "block_converter.hpp"
#include "literal_step.hpp"
#include "text_kernels.hpp"
#include "utf8.hpp"

namespace score2cs {
namespace {

// How many of `count` bytes at `bytes` are whole UTF-8 characters, from the
// first: ASCII a window at a time, each other character checked by itself.
// Stops at a byte that is not UTF-8, or with less than a window and the
// rest of a character left.
template <class V>
std::size_t whole_utf8_characters(const unsigned char* bytes, std::size_t count) {
  constexpr std::size_t reach = 64 + 3;
  std::size_t at = 0;
  while (count - at >= reach) {
    const window<V> chunk(bytes + at);
    std::uint64_t beyond_ascii = ~chunk.mask_above(0xFF);
    std::size_t next = 64;
    while (beyond_ascii != 0) {
      const unsigned i = lowest_bit(beyond_ascii);
      const std::size_t length = utf8_character_length(bytes + at + i, 4);
      if (length == 0) return at + i;
      next = i + length;
      beyond_ascii &= ~bits_below(static_cast<unsigned>(next));
    }
    at += next > 64 ? next : 64;
  }
  return at;
}

// The copy of literal_copier (text_kernels.hpp). A window's bytes that need
// a step are those that do not stand for themselves but the kept escapes
// (a backslash and a quote, LF, CR or tab after it), which are found in the
// window's masks where no two backslashes meet, and else stepped over.
template <class V>
void copy_literal_text(literal_copy& copy) {
  static constexpr unsigned char marked[] = {'"', '\\', 0x7F};
  static constexpr unsigned char kept[] = {'"', 'n', 'r', 't'};
  // A window, and what its last step and run read beyond it: a separator,
  // a character, and a copy of 64 bytes.
  constexpr std::size_t reach = 2 * 64;
  const auto* in = reinterpret_cast<const unsigned char*>(copy.in);
  const auto* const end = reinterpret_cast<const unsigned char*>(copy.end);
  char* out = copy.out;
  char* const stop = copy.out_stop;
  std::uint64_t units = copy.units;
  bool stopped = false;
  while (!stopped && static_cast<std::size_t>(end - in) >= reach) {
    const window<V> bytes(in);
    std::uint64_t steps = ~bytes.mask_above(0x1F) | bytes.mask_of(marked);
    if (steps == 0) {
      if (out + 64 > stop) break;
      copy64<V>(out, in);
      out += 64;
      in += 64;
      units += 64;
      continue;
    }
    // The kept escapes, each a unit of two bytes, that go with the runs.
    std::uint64_t pairs = 0;
    const std::uint64_t backslashes = bytes.mask_of('\\');
    if (backslashes != 0 && (backslashes & (backslashes << 1)) == 0) {
      pairs = backslashes & (bytes.mask_of(kept) >> 1);
      steps &= ~(pairs | pairs << 1);
    }
    unsigned at = 0;  // the window's bytes before it are done
    std::size_t run_bytes = 0;
    for (;;) {
      const unsigned next = first_bit(steps);
      const unsigned run = next - at;
      if (out + run + longest_literal_step > stop) {
        stopped = true;
        break;
      }
      copy64<V>(out, in + at);
      out += run;
      run_bytes += run;
      at = next;
      if (next == 64) break;
      const std::size_t taken =
          literal_step(in + next, static_cast<std::size_t>(end - in) - next, out, units);
      if (taken == 0) {
        stopped = true;
        break;
      }
      at += static_cast<unsigned>(taken);
      if (at >= 64) break;  // a step that ends in the next window
      steps &= ~bits_below(at);
    }
    units += run_bytes - bit_count(pairs & bits_below(at));
    in += at;
  }
  copy.in = reinterpret_cast<const char*>(in);
  copy.out = out;
  copy.units = units;
}

}  // namespace
}  // namespace score2cs

#endif
