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

// Text follows: completes a held-back separator first. False where the text
// starts a piece at which the kernel stops (state.stop_at_pieces): the kernel
// then returns the text's first byte, unwritten. (A separator is held only
// at a line start.)
inline bool begin_text(char*& out, text_state& state) {
  if (!state.at_line_start) return true;
  if (state.separator_held) {
    std::memcpy(out, separator_rest, separator_rest_size);
    out += separator_rest_size;
    state.separator_held = false;
  }
  state.at_line_start = false;
  state.piece_begun = state.stop_at_pieces;
  return !state.stop_at_pieces;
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

// The whole separator and two spare bytes, for one eight-byte store.
constexpr char separator_store[8] = {' ', '"', ' ', '+', '\n', '"', 0, 0};

// What a vector kernel finds in a block of 32 bytes, a bit a byte.
struct block_scan {
  std::uint32_t breaks;           // line feeds and carriage returns
  std::uint32_t quotes;           // double quotes
  std::uint32_t comment_slashes;  // slashes followed by a slash or an asterisk
};

// Where the comment that opens at `at` (a slash, then a slash or an
// asterisk) ends: the byte after its line feed or after its "*/". Null when
// it does not end before `end`.
inline const unsigned char* comment_end(const unsigned char* at, const unsigned char* end) {
  const unsigned char* body = at + 2;
  if (at[1] == '/') {
    const void* line_feed = std::memchr(body, '\n', static_cast<std::size_t>(end - body));
    return line_feed != nullptr ? static_cast<const unsigned char*>(line_feed) + 1 : nullptr;
  }
  while (body < end) {
    const void* star = std::memchr(body, '*', static_cast<std::size_t>(end - body));
    if (star == nullptr) return nullptr;
    body = static_cast<const unsigned char*>(star) + 1;
    if (body < end && *body == '/') return body + 1;
  }
  return nullptr;
}

// Whether `at` holds a slash that may open a comment: one followed by a
// slash or an asterisk, or the last byte, whose follower is not known yet.
inline bool opens_comment(const unsigned char* at, const unsigned char* end) {
  return *at == '/' && (at + 1 == end || at[1] == '/' || at[1] == '*');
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
    if (opens_comment(in, end) || !begin_text(out, state)) break;
    if (*in == '"') {
      *out++ = '\\';
      *out++ = '"';
    } else {
      *out++ = static_cast<char>(*in);
    }
  }
  return in;
}

// comment_end for the kernels below: the same search, 32 bytes a step and
// inline, with no call, so that their constants stay in registers.
template <class Vector>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const unsigned char*
find_comment_end(const Vector& vector, const unsigned char* at, const unsigned char* end) {
  constexpr std::size_t block = 32;
  const unsigned char* body = at + 2;
  if (at[1] == '/') {
    for (; static_cast<std::size_t>(end - body) >= block; body += block) {
      const std::uint32_t found = vector.line_feeds(body);
      if (found != 0) return body + lowest_set_bit(found) + 1;
    }
    for (; body < end; ++body) {
      if (*body == '\n') return body + 1;
    }
    return nullptr;
  }
  for (; static_cast<std::size_t>(end - body) > block; body += block) {
    const std::uint32_t found = vector.comment_closes(body);
    if (found != 0) return body + lowest_set_bit(found) + 2;
  }
  for (; end - body >= 2; ++body) {
    if (body[0] == '*' && body[1] == '/') return body + 2;
  }
  return nullptr;
}

// The loop of the kernels that can shuffle bytes (AVX2, NEON), honouring
// every field of text_state. A Vector,
// made once a call so that it holds its constants in registers, provides:
// - scan(in), the block_scan of the 32 bytes at `in` (it reads one more);
// - escape8(in, pattern), a vector whose first 8 + popcount(pattern) bytes
//   are the eight bytes at `in` with the quotes of `pattern` escaped;
// - load16(in) and store16(out, bytes);
// - line_feeds(in) and comment_closes(in), a bit for each of the 32 bytes at
//   `in` that is a line feed, or an asterisk followed by a slash (it reads
//   one more).
// Each step scans a block of 32 bytes and writes all of it converted, quotes
// escaped eight bytes at a time; of that it keeps what stands before the
// first line break, or the whole block when it has none. A run of breaks
// there is replaced by the whole separator, and the next step starts after
// it. So a step has no branch on the bytes: only a comment slash, or a run
// of breaks that reaches the end of the block, leaves the common path. A
// comment that ends within the bytes is skipped there, where the state says
// so, its end searched for 32 bytes a step.
//
// In the loop the text before each step is plain text: at_line_start and
// separator_held are both false. Until the first byte of text, the scalar
// kernel runs, so that a line start after a comment or a separator held
// across one is settled first.
template <class Vector>
const unsigned char* convert_text_blocks(const unsigned char* in, const unsigned char* end,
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
  const Vector vector;
  // Past the comment that opens at `at`, where it ends within the bytes and
  // comments are skipped; false where it stays.
  auto skip_comment = [&](const unsigned char*& at) {
    const unsigned char* past =
        state.skip_comments && at + 1 < end ? find_comment_end(vector, at, end) : nullptr;
    if (past == nullptr) return false;
    state.at_line_start = true;
    at = past;
    return true;
  };
  // One byte at a time, while a separator is held or a comment or a line
  // break ended the text before; false at a comment that stays.
  auto settle = [&](const unsigned char*& at) {
    while (at < limit && (state.separator_held || state.at_line_start)) {
      const unsigned char* next = convert_bytes(at, end, at + 1, out, state);
      if (next == at && (state.piece_begun || !skip_comment(next))) return false;
      at = next;
    }
    return true;
  };
  constexpr std::size_t block = 32;
  if (!settle(in)) return stop(in);
  // Whether the last step wrote a whole separator before the text at `in`,
  // which the state does not show until that text is taken.
  bool rest_written = false;
  // Two blocks ahead: a block's scan reads one byte past it.
  while (in < limit && static_cast<std::size_t>(end - in) >= 2 * block) {
    const block_scan found = vector.scan(in);
    if (found.quotes == 0) {
      vector.store16(out, vector.load16(in));
      vector.store16(out + 16, vector.load16(in + 16));
    } else {
      char* group_out = out;
      for (unsigned shift = 0; shift < block; shift += 8) {
        const unsigned pattern = (found.quotes >> shift) & 0xFF;
        vector.store16(group_out, vector.escape8(in + shift, pattern));
        group_out += 8 + count_set_bits(pattern);
      }
    }
    // The text runs to the first break or comment slash (32: none), and a
    // run of breaks may follow it, up to `after`: the first byte of text
    // after a run, or a comment slash. Found from the masks alone, so that
    // the next step need not wait for `text`. In the loop the byte before
    // the block is text, so no run ends at its first byte.
    constexpr std::uint64_t none = std::uint64_t{1} << block;
    const std::uint32_t breaks = found.breaks;
    const std::uint32_t run_ends = ~breaks & (breaks << 1);
    const unsigned text = lowest_set_bit((breaks | found.comment_slashes) | none);
    const unsigned after = lowest_set_bit((run_ends | found.comment_slashes) | none);
    const unsigned run = after - text;
    const std::uint64_t text_bits = (std::uint64_t{1} << text) - 1;
    out += text + count_set_bits(static_cast<unsigned>(found.quotes & text_bits));
    // A comment slash ends the text or follows the run, or the run reaches
    // the end of the block, where the scan cannot see what follows it.
    // (Bitwise, so that the common case costs one branch.)
    const std::uint64_t comment_at = (std::uint64_t{1} << text) | (std::uint64_t{1} << after);
    const unsigned run_to_end = (after / block) & ~(text / block);
    if (((found.comment_slashes & comment_at) | run_to_end) != 0) {
      if (run != 0) {
        std::memcpy(out, separator_close, separator_close_size);
        out += separator_close_size;
        state.at_line_start = true;
        state.separator_held = true;
      }
      in += after;
      rest_written = false;
      // At a comment, the text after it is settled once it is skipped.
      if ((after != block && !skip_comment(in)) || !settle(in)) return stop(in);
      continue;
    }
    // Text follows the run, so the separator goes whole; without a run the
    // store lands where the next step writes.
    const unsigned has_run = static_cast<unsigned>(std::uint64_t{breaks} >> text) & 1;
    std::memcpy(out, separator_store, 8);
    out += has_run * (separator_close_size + separator_rest_size);
    in += after;
    rest_written = has_run != 0;
    // The text after the separator starts a piece, where the caller hears
    // of each: its rest stays written.
    if (rest_written && state.stop_at_pieces) {
      state.piece_begun = true;
      return stop(in);
    }
  }
  // A whole separator before the text at `in`: its rest is taken back and
  // held, to leave the state as the scalar kernel would.
  if (rest_written) {
    out -= separator_rest_size;
    state.at_line_start = true;
    state.separator_held = true;
  }
  return stop(convert_bytes(in, end, limit, out, state));
}

// Runs a kernel's loop, which stops at each slash that may open a comment
// it does not skip itself, and skips the comments that end before `end`
// where the state says so: the loop goes on after each. The search is kept
// out of the loop, so that the loop makes no call and keeps its constants in
// registers. `out` and `state` are kept in locals meanwhile, as the stores of
// text may alias anything; so the scalar loop runs here as it is.
template <class Loop>
const unsigned char* skipping_comments(Loop loop, const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out_ref,
                                       text_state& state_ref) {
  char* out = out_ref;
  text_state state = state_ref;
  for (;;) {
    in = loop(in, end, limit, out, state);
    if (in >= limit || !state.skip_comments || in + 1 == end || !opens_comment(in, end)) break;
    const unsigned char* after = comment_end(in, end);
    if (after == nullptr) break;
    state.at_line_start = true;
    in = after;
  }
  out_ref = out;
  state_ref = state;
  return in;
}

}  // namespace
}  // namespace score2cs

#endif
