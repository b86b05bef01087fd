// The parts that the text kernels share: the line separator's two steps, and
// the branch-free block loop of the kernels that can shuffle bytes. Internal
// to the kernels' files; everything here has internal linkage, so that a file
// compiled for a wider instruction set keeps its copies to itself.
#ifndef SCORE2CS_TEXT_KERNEL_PARTS_HPP
#define SCORE2CS_TEXT_KERNEL_PARTS_HPP

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_kernels.hpp"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace score2cs {
namespace {

// Text follows: completes a held-back separator first.
inline void begin_text(char*& out, text_state& state) {
  if (state.separator_held) {
    std::memcpy(out, separator_rest, separator_rest_size);
    out += separator_rest_size;
    state.separator_held = false;
  }
  state.at_line_start = false;
}

// A line break: closes the line's literal, unless the line is still empty.
inline void end_line(char*& out, text_state& state) {
  if (!state.at_line_start) {
    std::memcpy(out, separator_close, separator_close_size);
    out += separator_close_size;
    state.separator_held = true;
    state.at_line_start = true;
  }
}

inline unsigned lowest_set_bit(std::uint64_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanForward64(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(mask));
#endif
}

inline std::size_t count_set_bits(unsigned mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_popcount(mask));
#else
  return std::bitset<32>(mask).count();
#endif
}

// For each pattern of double quotes among eight bytes, the byte shuffle that
// escapes them. Its source is the eight bytes followed by eight backslashes:
// output byte j is source byte control[j], so 8 stands for a backslash. The
// output is 8 bytes and one more a quote; the rest of the sixteen is spare.
struct quote_shuffle {
  unsigned char control[256][16];
};

constexpr quote_shuffle make_quote_shuffle() {
  quote_shuffle table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    unsigned j = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (pattern & (1u << i)) table.control[pattern][j++] = 8;
      table.control[pattern][j++] = static_cast<unsigned char>(i);
    }
    while (j < 16)
      table.control[pattern][j++] = 8;
  }
  return table;
}

constexpr quote_shuffle quote_shuffles = make_quote_shuffle();

// The sixteen bytes at drop_controls.bytes + n, as a byte shuffle, drop the
// first n (up to 17) of sixteen bytes and fill in zeros (0x80) behind.
struct drop_control {
  unsigned char bytes[48];
};

constexpr drop_control make_drop_control() {
  drop_control table{};
  for (unsigned i = 0; i < 48; ++i)
    table.bytes[i] = static_cast<unsigned char>(i < 16 ? i : 0x80);
  return table;
}

constexpr drop_control drop_controls = make_drop_control();

// The whole separator and four spare bytes, for eight-byte stores of all of
// it (from byte 0) or of its rest (from byte 2).
constexpr char separator_store[10] = {' ', '"', ' ', '+', '\n', '"', 0, 0, 0, 0};

inline bool is_line_break(unsigned char byte) {
  return byte == '\n' || byte == '\r';
}

// What a vector kernel finds in a block of 32 bytes, a bit a byte.
struct block_scan {
  std::uint32_t breaks;           // line feeds and carriage returns
  std::uint32_t quotes;           // double quotes
  std::uint32_t comment_slashes;  // slashes followed by a slash or an asterisk
};

// Bit 8g + 7 for each group g of eight bits that has two or more set.
inline std::uint32_t groups_with_two(std::uint32_t bits) {
  bits = bits - ((bits >> 1) & 0x55555555u);
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;  // each byte: the count of its group
  return (bits + 0x7E7E7E7Eu) & 0x80808080u;
}

// A group of bytes: its quotes, and its line breaks, which are one run at
// most; of that run, whether it opens (text stands before it: 1 or 0) and
// whether it closes (text follows it).
struct group_marks {
  unsigned quotes;
  unsigned breaks;
  unsigned opens;
  unsigned closes;
};

// Replaces the run of line breaks, if any, in `count` converted bytes at
// `out` (where `converted` holds them) by what it writes: the separator's
// close where it opens, and its rest where it closes. `place` is where the
// run starts among them (`count` when there is none). The separator is
// stored over the bytes at `place`, and the bytes after the run behind it;
// without a run both stores land past the end, where the next stores
// overwrite them. Returns how many bytes are left. Writes up to 40 bytes
// past `out`.
template <class Vector, class Bytes>
inline std::size_t replace_run(const Vector& vector, Bytes converted, std::size_t count,
                               unsigned place, const group_marks& marks, char* out) {
  unsigned run = static_cast<unsigned>(count_set_bits(marks.breaks));
  unsigned written = 2 * marks.opens + 4 * marks.closes;
  std::memcpy(out + place, separator_store + 2 - 2 * marks.opens, 8);
  vector.store16(out + place + written, vector.drop_front(converted, place + run));
  return count - run + written;
}

// Converts eight bytes of text (or the first `count`, whose marks `marks`
// holds), quotes escaped by one shuffle. Always the same steps, so that no
// branch depends on the bytes.
template <class Vector>
inline void convert_group(const Vector& vector, const unsigned char* in, const group_marks& marks,
                          char*& out, unsigned count = 8) {
  const auto escaped = vector.escape8(in, marks.quotes);
  vector.store16(out, escaped);
  unsigned first = lowest_set_bit(marks.breaks | (1u << count));  // count when there is none
  unsigned place =
      first + static_cast<unsigned>(count_set_bits(marks.quotes & ((1u << first) - 1)));
  out += replace_run(vector, escaped, count + count_set_bits(marks.quotes), place, marks, out);
}

// Converts sixteen bytes of text without quotes.
template <class Vector>
inline void convert_plain_half(const Vector& vector, const unsigned char* in,
                               const group_marks& marks, char*& out) {
  const auto bytes = vector.load16(in);
  vector.store16(out, bytes);
  unsigned place = lowest_set_bit(marks.breaks | 0x10000u);  // 16 when there is none
  out += replace_run(vector, bytes, 16, place, marks, out);
}

// The scalar kernel's loop, one byte at a time; inline here, so that the
// vector kernels run it at their edges with `out` and `state` in registers.
inline const unsigned char* convert_bytes(const unsigned char* in, const unsigned char* end,
                                          const unsigned char* limit, char*& out,
                                          text_state& state) {
  for (; in < limit; ++in) {
    if (*in == '\n' || *in == '\r') {  // ends the line's literal, unless the line is empty
      end_line(out, state);
      continue;
    }
    // A slash that may open a comment ends the run; a plain one is text.
    if (*in == '/' && (in + 1 == end || in[1] == '/' || in[1] == '*')) break;
    begin_text(out, state);
    if (*in == '"') {
      *out++ = '\\';
      *out++ = '"';
    } else {
      *out++ = static_cast<char>(*in);
    }
  }
  return in;
}

// The loop of the kernels that can shuffle bytes (AVX2, NEON). A Vector,
// made once a call so that it holds its constants in registers, provides:
// - scan(in), the block_scan of the 32 bytes at `in` (it reads one more);
// - escape8(in, pattern), a vector whose first 8 + popcount(pattern) bytes
//   are the eight bytes at `in` with the quotes of `pattern` escaped;
// - load16(in) and store16(out, bytes), and drop_front(bytes, n), which
//   drops the first n of sixteen bytes.
// Each block of 32 bytes goes as four groups of eight by convert_group (or
// two halves of sixteen where it has no quote). At a slash that may open a
// comment, or a break just before one, the groups go as far as it and the
// run ends there. A group with two runs of line breaks goes byte by byte,
// and the blocks go on after it.
//
// In the block loop every run of line breaks follows text, so it writes the
// separator's close where it starts and, unless a comment follows, its rest
// where it ends: at_line_start is whether the byte before is a break, and a
// separator is held only inside a run. Until the first byte of text, the
// scalar kernel runs, so that a line start after a comment or a separator
// held across one is settled first.
template <class Vector>
const unsigned char* convert_text_groups(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out_ref,
                                         text_state& state_ref) {
  // Kept in locals, so that the stores of text, which may alias anything, do
  // not make the compiler reload them.
  char* out = out_ref;
  text_state state = state_ref;
  auto stop = [&](const unsigned char* at) {
    out_ref = out;
    state_ref = state;
    return at;
  };
  // One byte at a time, while a separator is held or a comment or a line
  // break ended the text before; false at a slash that may open a comment.
  auto settle = [&](const unsigned char*& at) {
    while (at < limit && (state.separator_held || state.at_line_start)) {
      const unsigned char* next = convert_bytes(at, end, at + 1, out, state);
      if (next == at) return false;
      at = next;
    }
    return true;
  };
  constexpr std::size_t block = 32;
  if (!settle(in)) return stop(in);
  const Vector vector;
  bool after_block = false;  // whether the last step was a whole block
  // Two blocks ahead: a block's scan reads one byte past it, and its last
  // break looks two bytes on.
  while (in < limit && static_cast<std::size_t>(end - in) >= 2 * block) {
    const block_scan found = vector.scan(in);
    const std::uint32_t breaks = found.breaks;
    const std::uint32_t before = (breaks << 1) | (state.at_line_start ? 1u : 0u);
    const bool break_next = is_line_break(in[block]);
    const bool comment_next = in[block] == '/' && (in[block + 1] == '/' || in[block + 1] == '*');
    const std::uint32_t after = (breaks >> 1) | (break_next ? 1u << 31 : 0u);
    const std::uint32_t comment_after =
        (found.comment_slashes >> 1) | (comment_next ? 1u << 31 : 0u);
    const std::uint32_t opens = breaks & ~before;
    const std::uint32_t closes = breaks & ~after;
    auto marks = [&](unsigned shift, std::uint32_t bits) {
      return group_marks{(found.quotes >> shift) & bits, (breaks >> shift) & bits,
                         ((opens >> shift) & bits) != 0 ? 1u : 0u,
                         ((closes >> shift) & bits) != 0 ? 1u : 0u};
    };
    // The state once the first `count` (1 to 32) bytes of the block are done.
    auto leave_after = [&](unsigned count) {
      state.at_line_start = ((breaks >> (count - 1)) & 1) != 0;
      state.separator_held =
          state.at_line_start && (count == block ? break_next : ((breaks >> count) & 1) != 0);
    };
    // A block without quotes whose halves hold a run of breaks at most goes
    // as two halves of sixteen bytes.
    const std::uint32_t half_starts = breaks & ~(before & 0xFFFEFFFEu);
    const std::uint32_t low_starts = half_starts & 0xFFFF, high_starts = half_starts >> 16;
    // Runs that start within a group, to find groups with two of them.
    const std::uint32_t run_starts = breaks & ~(before & 0xFEFEFEFEu);
    // Where the groups must stop: at a slash that may open a comment or a
    // break just before one, and before a group with two runs of breaks.
    const std::uint32_t cuts = found.comment_slashes | (closes & comment_after);
    if ((found.quotes | cuts | (low_starts & (low_starts - 1)) |
         (high_starts & (high_starts - 1))) == 0) {
      convert_plain_half(vector, in, marks(0, 0xFFFF), out);
      convert_plain_half(vector, in + 16, marks(16, 0xFFFF), out);
    } else {
      const unsigned cut = lowest_set_bit(cuts | (std::uint64_t{1} << 32));
      const unsigned two =
          lowest_set_bit(groups_with_two(run_starts) | (std::uint64_t{1} << 32)) / 8;
      if (cut == block && two == 4) {
        for (unsigned shift = 0; shift < block; shift += 8)
          convert_group(vector, in + shift, marks(shift, 0xFF), out);
      } else if (two > cut / 8) {
        // A slash that may open a comment, and no group with two runs
        // before it: the four groups, those that reach it going as far as it.
        const std::uint32_t valid = (1u << cut) - 1;
        for (unsigned shift = 0; shift < block; shift += 8) {
          std::uint32_t bits = (valid >> shift) & 0xFF;
          convert_group(vector, in + shift, marks(shift, bits), out,
                        static_cast<unsigned>(count_set_bits(bits)));
        }
        if (cut != 0) leave_after(cut);
        // The break before the slash, if any; then the slash stops the run.
        return stop(convert_bytes(in + cut, end, in + block + 1, out, state));
      } else {
        // A group with two runs of breaks, before the cut: the groups before
        // it, then that group byte by byte.
        for (unsigned g = 0; g < two; ++g)
          convert_group(vector, in + 8 * g, marks(8 * g, 0xFF), out);
        if (two != 0) leave_after(8 * two);
        const unsigned char* at = in + 8 * two;
        const unsigned char* group_end = at + 8;
        at = convert_bytes(at, end, group_end, out, state);
        if (at != group_end || !settle(at)) return stop(at);
        in = at;
        after_block = false;
        continue;
      }
    }
    leave_after(block);
    in += block;
    after_block = true;
  }
  // A run of line breaks at the end of the last block has written the whole
  // separator, as text follows; that text's first byte goes now, to leave
  // the state as the scalar kernel would.
  if (after_block && state.at_line_start && !state.separator_held) {
    in = convert_bytes(in, end, in + 1, out, state);
  }
  return stop(convert_bytes(in, end, limit, out, state));
}

}  // namespace
}  // namespace score2cs

#endif
