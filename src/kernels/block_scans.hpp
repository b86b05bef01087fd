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

// The pass of literal_generator (text_kernels.hpp): a window's runs of
// text go whole, kept escapes among them, escaped bytes given their prefix
// as the converter gives it (write_run); a step for each tab, run of line
// breaks and character beyond ASCII, each written as the file writes it. What the pass leaves to
// the converter and the copy (a comment's opening slash, a backslash that is no kept escape's,
// another control byte) is a step that stops it.
template <class V>
void generate_literal_text(machine_state& state_ref, score_literals& job) {
  // The score's escaped bytes are written as they are after the prefix,
  // which the file writes them with too; the backslash is text, and the
  // escapes of C# literals in the score are read as C# reads them.
  static_assert(grammar::escape_prefix == '\\', "the file's escapes are the grammar's");
  static_assert(grammar::class_of('\\') == grammar::byte_class::text, "a backslash is text");
  static_assert(grammar::joined_close_size == 1 && grammar::separator_close[0] == ' ',
                "a joined line break writes one byte that stands for itself");
  static constexpr unsigned char kept[] = {'n', 'r', 't'};
  // A window, the byte after it, and what a copy of its last run reads.
  constexpr std::size_t reach = 3 * 64;
  // The most text of a window: three bytes a byte (a character of two bytes
  // as \u and four digits), a character that ends past it, and a run's
  // stores past its text.
  constexpr std::size_t most_window_text = 6 * 64;
  machine_state state = state_ref;
  if (state.where != machine_state::place::text || !state.joined) return;
  const unsigned char* in = job.in;
  const unsigned char* const end = job.end;
  char* out = job.out;
  std::uint64_t units = job.units;
  const auto begin_text = [&state] {
    state.at_line_start = false;
    state.separator_held = false;
    state.wrote_text = true;
  };
  bool stopped = false;
  while (!stopped && static_cast<std::size_t>(end - in) >= reach &&
         static_cast<std::size_t>(job.out_stop - out) >= most_window_text) {
    const window<V> bytes(in);
    // The escaped bytes go with the runs, as the converter writes them.
    const std::uint64_t escaped = bytes.mask_of(grammar::escaped_bytes);
    std::uint64_t steps = ~bytes.mask_above(0x1F) | bytes.mask_of(0x7F);
    const std::uint64_t slashes = bytes.mask_of(grammar::slash);
    const std::uint64_t backslashes = bytes.mask_of('\\');
    if (slashes != 0) {
      const std::uint64_t stars = bytes.mask_of(grammar::star);
      const unsigned char after = in[64];
      const auto marked_after =
          static_cast<std::uint64_t>(after == grammar::slash || after == grammar::star) << 63;
      steps |= slashes & ((slashes | stars) >> 1 | marked_after);
    }
    // Kept escapes, each in the window, go with the runs; any other
    // backslash stops the pass.
    std::uint64_t pairs = 0;
    if (backslashes != 0) {
      pairs = backslashes & (bytes.mask_of(kept) >> 1);
      steps |= backslashes & ~pairs;
    }
    escaped_window<V> stage;
    const escaped_window<V>* staged = nullptr;
    if (V::shuffles && escaped != 0) {
      stage.fill(in, escaped);
      staged = &stage;
    }
    if (steps == 0) {
      out = write_run<V>(out, in, staged, escaped, 0, 64);
      in += 64;
      units += 64 - bit_count(pairs);
      begin_text();
      continue;
    }
    const std::uint64_t breaks = bytes.mask_of(grammar::line_breaks);
    unsigned at = 0;  // the window's bytes before it are done
    std::size_t run_bytes = 0;
    for (;;) {
      const unsigned next = first_bit(steps);
      if (next != at) {
        out = write_run<V>(out, in, staged, escaped, at, next);
        run_bytes += next - at;
        begin_text();
        at = next;
      }
      if (next == 64) break;
      const unsigned char c = in[next];
      if (c >= 0x80) {
        // A whole character (the score was checked), as literal_step writes it.
        if (c < 0xE0) {
          out = put_escape(out, 'u', ((c & 0x1Fu) << 6) | (in[next + 1] & 0x3Fu), 4);
          at += 2;
          ++units;
        } else if (c < 0xF0) {
          out = put_escape(
              out, 'u',
              ((c & 0x0Fu) << 12) | ((in[next + 1] & 0x3Fu) << 6) | (in[next + 2] & 0x3Fu), 4);
          at += 3;
          ++units;
        } else {
          out = put_escape(out, 'U',
                           ((c & 0x07u) << 18) | ((in[next + 1] & 0x3Fu) << 12) |
                               ((in[next + 2] & 0x3Fu) << 6) | (in[next + 3] & 0x3Fu),
                           8);
          at += 4;
          units += 2;
        }
        begin_text();
      } else if ((breaks >> next) & 1) {
        // The whole run of breaks, which closes a begun line with a space.
        if (!state.at_line_start) {
          *out++ = grammar::separator_close[0];
          ++units;
          state.at_line_start = true;
          state.separator_held = true;
        }
        at = first_bit(~breaks & ~bits_below(next));
      } else if (c == '\t') {
        *out++ = '\\';
        *out++ = 't';
        ++units;
        ++at;
        begin_text();
      } else {
        stopped = true;
        break;
      }
      if (at >= 64) break;  // a step that ends in the next window
      steps &= ~bits_below(at);
    }
    units += run_bytes - bit_count(pairs & bits_below(at));
    in += at;
  }
  state_ref = state;
  job.in = in;
  job.out = out;
  job.units = units;
}

}  // namespace
}  // namespace score2cs

#endif
