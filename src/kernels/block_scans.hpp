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

// The classes of a byte's faults as UTF-8, a bit each, looked up from the
// byte before it (its high and its low half) and from its own high half: a
// byte is at fault where the three share a bit, or where it is a third or
// fourth byte of a character (by the byte two or three before it) and no
// continuation, or the other way round.
struct utf8_fault_table {
  signed char first_high[16], first_low[16], second_high[16];
};

constexpr utf8_fault_table make_utf8_fault_tables() {
  constexpr signed char too_short = 1, too_long = 2, overlong_3 = 4, too_large = 8, surrogate = 16,
                        overlong_2 = 32, too_large_1000 = 64, overlong_4 = 64,
                        two_continuations = -128;
  constexpr signed char carry = too_short | too_long | two_continuations;
  utf8_fault_table table{};
  for (unsigned half = 0; half < 16; ++half) {
    // After ASCII, a continuation; after a continuation, two of them; after
    // a lead, no continuation, or the lead's own faults.
    signed char high = half < 8 ? too_long : half < 12 ? two_continuations : too_short;
    if (half == 0xC) high |= overlong_2;
    if (half == 0xE) high |= overlong_3 | surrogate;
    if (half == 0xF) high |= too_large | too_large_1000 | overlong_4;
    table.first_high[half] = high;
    signed char low = carry;
    if (half == 0) low |= overlong_3 | overlong_2 | overlong_4;
    if (half == 1) low |= overlong_2;
    if (half >= 4) low |= too_large;
    if (half >= 5) low |= too_large_1000;
    if (half == 0xD) low |= surrogate;
    table.first_low[half] = low;
    signed char second = too_short;  // a lead or ASCII after a lead
    if (half >= 8 && half < 12) {
      second = too_long | overlong_2 | two_continuations;
      second |= half == 8 ? overlong_3 | too_large_1000 | overlong_4 : too_large;
      if (half == 9) second |= overlong_3;
      if (half >= 0xA) second |= surrogate;
    }
    table.second_high[half] = second;
  }
  return table;
}

constexpr utf8_fault_table utf8_fault_tables = make_utf8_fault_tables();

// How many of `count` bytes at `bytes` are whole UTF-8 characters, from the
// first: ASCII a window at a time, each other character checked by itself.
// Stops at a byte that is not UTF-8, or with less than a window and the
// rest of a character left.
template <class V>
std::size_t utf8_character_steps(const unsigned char* bytes, std::size_t count) {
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

// The same count, where the wrapper checks windows whole (V::utf8_faults):
// the first window by the steps, then each window at once against the
// three bytes before it, the steps again only from the character where a
// window finds a fault. (A step for each character beyond ASCII, a branch
// on its length that no processor foresees, took an eighth of --generate's
// time.)
template <class V>
std::size_t whole_utf8_characters(const unsigned char* bytes, std::size_t count) {
  constexpr std::size_t reach = 64 + 3;
  if (!V::checks_utf8 || count < 2 * reach) return utf8_character_steps<V>(bytes, count);
  std::size_t at = utf8_character_steps<V>(bytes, reach + 63);
  if (at < 64) return at;  // a fault in the first window
  // Back to the first byte of the last character that begins before `at`,
  // which may reach `at`, its end not yet checked.
  const auto back_to_character = [&] {
    for (std::size_t back = 1; back <= 3; ++back) {
      const unsigned char byte = bytes[at - back];
      if (byte < 0x80) return;
      if (byte >= 0xC0) {
        at -= back;
        return;
      }
    }
  };
  while (count - at >= reach) {
    const unsigned char* const in = bytes + at;
    // ASCII, after a character that does not reach it: no check.
    if (window<V>(in).mask_above(0xFF) != ~std::uint64_t{0} || in[-1] >= 0xC0 || in[-2] >= 0xE0 ||
        in[-3] >= 0xF0) {
      if (V::utf8_faults(in)) {
        back_to_character();
        return at + utf8_character_steps<V>(bytes + at, count - at);
      }
    }
    at += 64;
  }
  back_to_character();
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
