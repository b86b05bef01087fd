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
#include <utility>

#include "text_kernels.hpp"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace score2cs {
namespace {

// A piece starts at `at`, its text at `out`: noted where the state has room
// for it (true), or else the kernel stops there (false).
inline bool note_piece(const unsigned char* at, char* out, text_state& state) {
  piece_notes* const notes = state.notes;
  if (notes != nullptr && notes->piece_count != notes->capacity) {
    notes->pieces[notes->piece_count++] = notes->piece_at(at, out);
    return true;
  }
  state.piece_begun = true;
  return false;
}

// The comment that opens at `at` is skipped: noted where the caller hears
// of each piece and the state has room for it, true; false where it has none,
// and the kernel stops at the comment. Always true for any other caller.
inline bool note_comment(const unsigned char* at, text_state& state) {
  if (!state.stop_at_pieces) return true;
  piece_notes* const notes = state.notes;
  if (notes == nullptr || notes->comment_count == notes->capacity) return false;
  notes->comments[notes->comment_count++] = notes->comment_at(at);
  return true;
}

// Text follows at `at`: completes a held-back separator first. A piece that
// starts there, where the caller hears of each (state.stop_at_pieces), is
// noted, or else this is false and the kernel stops: it then returns the
// text's first byte, unwritten. (A separator is held only at a line start.)
inline bool begin_text(const unsigned char* at, char*& out, text_state& state) {
  if (!state.at_line_start) return true;
  if (state.separator_held) {
    std::memcpy(out, separator_rest, separator_rest_size);
    out += separator_rest_size;
    state.separator_held = false;
  }
  state.at_line_start = false;
  return !state.stop_at_pieces || note_piece(at, out, state);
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

inline unsigned highest_set_bit(std::uint64_t mask) {
#if defined(_MSC_VER)
  unsigned long index;
  _BitScanReverse64(&index, mask);
  return static_cast<unsigned>(index);
#else
  return 63 - static_cast<unsigned>(__builtin_clzll(mask));
#endif
}

inline std::size_t count_set_bits(unsigned mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_popcount(mask));
#else
  return std::bitset<32>(mask).count();
#endif
}

inline std::size_t count_set_bits64(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_popcountll(mask));
#else
  return std::bitset<64>(mask).count();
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
    if (opens_comment(in, end) || !begin_text(in, out, state)) break;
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

// At a slash that may open a comment: past the comment, whose end
// `find_end` finds, where it ends before `end` and the state says to skip it
// (noting it for a listener's conversion); false, leaving `at`, where it stays.
template <class FindEnd>
inline bool skip_comment(const unsigned char*& at, const unsigned char* end, text_state& state,
                         FindEnd find_end) {
  if (!state.skip_comments || at + 1 == end) return false;
  const unsigned char* past = find_end(at, end);
  if (past == nullptr || !note_comment(at, state)) return false;
  state.at_line_start = true;
  at = past;
  return true;
}

// Where a vector kernel's loop starts, and after each comment: one byte at
// a time while a separator is held or a comment or a line break ended the
// text before, and for sixteen bytes of text more, since the text between
// two comments is often shorter than a block, and costs less so. Comments
// met meanwhile are skipped where they end within the bytes, by `find_end`.
// True once text goes on at `at`, or at `limit`; false at a comment that
// stays, or at a piece that the caller hears of. Made once a call, over the
// caller's `out` and state.
template <class FindEnd>
struct text_settler {
  const unsigned char* end;
  const unsigned char* limit;
  char*& out;
  text_state& state;
  FindEnd find_end;

  bool operator()(const unsigned char*& at) const {
    while (at < limit) {
      const unsigned char* lead = limit - at > 16 ? at + 16 : limit;
      at = convert_bytes(at, end, lead, out, state);
      if (at == lead) {
        if (!state.separator_held && !state.at_line_start) break;
      } else if (state.piece_begun || !skip_comment(at, end, state, find_end)) {
        return false;
      }
    }
    return true;
  }
};

// Writes a block's runs of text, of `width` bytes and no comment, each
// followed by the whole separator where a run of line breaks follows it
// within the block: `starts` has a bit where each run of text starts, and
// `ends` where each ends at a break, in order; copy(out, from, length)
// converts the block's `length` bytes from `from` to `out`, writing up to
// `width` bytes of input past them, and returns how many bytes they make. A fixed number of
// runs whatever the block holds, so that no branch depends on its lines
// (their lengths vary at random in a score): one past the last starts and
// ends at `width`, and writes only past the block's output, which what
// follows overwrites.
template <unsigned width, int fixed_runs, class Copy>
inline void write_text_runs(std::uint64_t starts, std::uint64_t ends, char*& out, Copy copy) {
  static_assert(width < 64, "a bit past the block marks its end");
  auto first = [](std::uint64_t mask) { return lowest_set_bit(mask | std::uint64_t{1} << width); };
  auto write_run = [&] {
    const unsigned from = first(starts), to = first(ends);
    out += copy(out, from, to - from);
    std::memcpy(out, separator_store, 8);
    out += to < width ? separator_close_size + separator_rest_size : 0;
    starts &= starts - 1;
    ends &= ends - 1;
  };
  for (int run = 0; run < fixed_runs; ++run)
    write_run();
  while (starts != 0)
    write_run();
}

// The loop of the kernels that can shuffle bytes (AVX2, NEON), honouring
// every field of text_state. A Vector,
// made once a call so that it holds its constants in registers, provides:
// - scan(in), the block_scan of the 32 bytes at `in` (it reads one more);
// - escape8(in, pattern), a vector whose first 8 + popcount(pattern) bytes
//   are the eight bytes at `in` with the quotes of `pattern` escaped;
// - load16(in) and store16(out, bytes), and copy32(out, in), 32 bytes;
// - line_feeds(in) and comment_closes(in), a bit for each of the 32 bytes at
//   `in` that is a line feed, or an asterisk followed by a slash (it reads
//   one more).
// It scans 32 bytes at a time whatever they hold, keeping the masks of 64
// bytes, so that no scan waits for the walk, which reads them at any offset:
// - up to a block's end with no quote and no comment slash, it stores each
//   run of text whole (one copy of 32 bytes) and writes each run of breaks
//   as the separator, two runs whatever the block holds and more only where
//   it holds more (write_text_runs), or walks the breaks from the mask where
//   the caller hears of each piece; the next walk starts at the block's end,
//   whatever this one found;
// - up to a block's end with quotes but no comment, it escapes the block's
//   32 bytes once into a stage and cuts the runs from it, the same way; the
//   next block is escaped into a second stage meanwhile, so that its runs
//   are cut from bytes stored a block before, not waiting for the stores;
// - else it takes a step: the text up to the next break or comment slash, 32
//   bytes at most, written whole or eight bytes at a time with its quotes
//   escaped by a shuffle, and the run of breaks after it, with the separator;
//   the next step starts after the run, found from the masks alone.
// A separator's rest waits across a block's end until text follows. A
// comment that ends within the bytes is skipped, where the state says so,
// its end searched for 32 bytes a step.
//
// In the loop the state's at_line_start and separator_held are both false:
// `held` says whether a run of breaks has closed the text before. Until the
// first byte of text, and after a comment, settle_text runs, so that a line
// start after a comment or a separator held across one is settled first.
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
  auto find_end = [&vector](const unsigned char* at, const unsigned char* to) {
    return find_comment_end(vector, at, to);
  };
  const text_settler<decltype(find_end)> settle{end, limit, out, state, find_end};
  constexpr unsigned block = 32;
  constexpr std::uint64_t block_end = std::uint64_t{1} << block;
  auto below = [](unsigned at) { return (std::uint64_t{1} << at) - 1; };
  if (!settle(in)) return stop(in);
  // The masks of the 64 bytes from `base`, a bit a byte, from two scans of
  // 32 that advance 32 bytes at a time: the steps read them at any offset,
  // so that no scan waits for a step.
  const unsigned char* base = in;
  std::uint64_t breaks = 0, quotes = 0, comments = 0;
  auto scan_window = [&] {
    const block_scan low = vector.scan(base), high = vector.scan(base + block);
    breaks = low.breaks | std::uint64_t{high.breaks} << block;
    quotes = low.quotes | std::uint64_t{high.quotes} << block;
    comments = low.comment_slashes | std::uint64_t{high.comment_slashes} << block;
  };
  // Three blocks ahead: the window's second scan reads one byte past it,
  // and a step reads 32 bytes from anywhere in its first block.
  auto window_fits = [&] { return static_cast<std::size_t>(end - base) >= 3 * block; };
  // Where the walk is, from `base` (below 32 at each step), and whether a
  // run of breaks has closed the text before it.
  unsigned at = 0;
  bool held = false;
  // Whether the last step wrote a whole separator before the text at the
  // walk's position, which the state does not show until that text is taken.
  bool rest_written = false;
  // Up to the block's end no comment, where the caller does not hear of
  // each piece: each run of text from `at` and the run of breaks after it,
  // converted by `copy`, two of them whatever the block holds (most 32
  // bytes hold fewer lines); the walk goes on from the block's end, where
  // it waits for no step. Where `at` is a break, an empty run of text goes
  // before it.
  auto write_runs = [&](auto copy) {
    const std::uint64_t window = below(block) & ~below(at);
    const std::uint64_t starts = ((~breaks & breaks << 1) | std::uint64_t{1} << at) & window;
    write_text_runs<block, 2>(starts, breaks & ~(breaks << 1) & window, out, copy);
    // A run of breaks that reaches the block's end holds its rest back.
    held = ((breaks >> (block - 1)) & 1) != 0;
    out -= held ? separator_rest_size : 0;
    at = block;
  };
  // A quoted block's 32 bytes, escaped: at most 64 bytes, and 64 more that
  // a run cut from its end reads.
  alignas(32) char stages[2][4 * block] = {};
  char* stage = stages[0];
  char* next_stage = stages[1];
  // The block whose escape `stage` holds, escaped a block ahead so that its
  // runs are read long after the stores, which then no longer hold them.
  const unsigned char* staged = nullptr;
  auto escape_block = [&vector](char* to, const unsigned char* from, std::uint64_t block_quotes) {
    for (unsigned group = 0; group < block; group += 8) {
      const auto pattern = static_cast<unsigned>(block_quotes >> group) & 0xFF;
      vector.store16(to, vector.escape8(from + group, pattern));
      to += 8 + count_set_bits(pattern);
    }
  };
  // The window a block on, keeping its masks: the walk goes on from the
  // same byte, 32 bytes lower.
  auto advance_fits = [&] { return static_cast<std::size_t>(end - base) >= 4 * block; };
  auto advance = [&] {
    base += block;
    at -= block;
    const block_scan high = vector.scan(base + block);
    breaks = breaks >> block | std::uint64_t{high.breaks} << block;
    quotes = quotes >> block | std::uint64_t{high.quotes} << block;
    comments = comments >> block | std::uint64_t{high.comment_slashes} << block;
  };
  bool walking = window_fits();
  if (walking) scan_window();
  while (walking) {
    if (at >= block) {
      if (!advance_fits()) break;
      advance();
    }
    if (base + at >= limit) break;
    rest_written = false;
    const std::uint64_t breaks_on = breaks >> at, comments_on = comments >> at;
    // Where the walk meets a comment slash, from `base`.
    unsigned comment;
    if (held) {
      // A run of breaks goes on to the first text, where the separator's
      // rest goes and a piece starts; it appends nothing before.
      const unsigned text = lowest_set_bit(~breaks_on | block_end);
      if (text == block) {
        at += block;
        continue;
      }
      if (((comments_on >> text) & 1) == 0) {
        std::memcpy(out, separator_rest, separator_rest_size);
        out += separator_rest_size;
        held = false;
        at += text;
        rest_written = !state.stop_at_pieces;
        if (state.stop_at_pieces && !note_piece(base + at, out, state)) return stop(base + at);
        continue;
      }
      comment = at + text;
    } else if (!state.stop_at_pieces && (comments & below(block) & ~below(at)) == 0) {
      // Block after block with no comment, in a loop of its own that keeps
      // few values, so that they stay in registers: from `at` to each
      // block's end, its runs.
      for (;;) {
        if ((quotes & below(block) & ~below(at)) == 0) {
          write_runs([&](char* to, unsigned from, unsigned length) {
            vector.copy32(to, base + from);
            return length;
          });
        } else {
          // The block's 32 bytes escaped once into the stage, eight at a
          // time by a shuffle; each run is cut from it, 64 bytes whatever it
          // holds, at its offset there: its place in the block and the
          // quotes before it.
          const std::uint64_t block_quotes = quotes & below(block);
          if (staged != base) escape_block(stage, base, block_quotes);
          escape_block(next_stage, base + block, quotes >> block);
          staged = base + block;
          // Where the block's byte `byte` is in the stage: past the bytes
          // before it and their quotes, counted in the high half, where the
          // shift leaves the quotes below `byte` alone.
          const std::uint64_t high_quotes = block_quotes << block;
          auto staged_at = [high_quotes](unsigned byte) {
            return byte + count_set_bits64(high_quotes << (block - byte));
          };
          write_runs([&](char* to, unsigned from, unsigned length) {
            const std::size_t cut = staged_at(from);
            vector.copy32(to, stage + cut);
            vector.copy32(to + block, stage + cut + block);
            return staged_at(from + length) - cut;
          });
          std::swap(stage, next_stage);
        }
        // On to the next block here while it has no comment and some text;
        // the main loop takes any other.
        if (!advance_fits() || base + block >= limit) break;
        advance();
        if ((comments & below(block)) != 0) break;
        if (held) {
          // The run of breaks that ended the last block ends here: the
          // separator's rest goes before the text.
          const unsigned text = lowest_set_bit(~breaks | block_end);
          if (text == block) break;
          std::memcpy(out, separator_rest, separator_rest_size);
          out += separator_rest_size;
          held = false;
          at = text;
        }
      }
      continue;
    } else if (((quotes | comments) & below(block) & ~below(at)) == 0) {
      // Up to the block's end no quote and no comment, where the caller
      // hears of each piece: the runs of text there are walked from the
      // mask of breaks and stored whole, and the walk goes on from the
      // block's end.
      std::uint64_t stops = breaks & below(block) & ~below(at);
      for (;;) {
        const unsigned next = lowest_set_bit(stops | block_end);
        vector.store16(out, vector.load16(base + at));
        vector.store16(out + 16, vector.load16(base + at + 16));
        out += next - at;
        if (next == block) break;
        // The separator goes whole where text follows within the block.
        const unsigned after = lowest_set_bit((~breaks & ~below(next)) | block_end);
        std::memcpy(out, separator_store, 8);
        out += separator_close_size;
        if (after == block) {
          held = true;
          break;
        }
        out += separator_rest_size;
        at = after;
        if (state.stop_at_pieces && !note_piece(base + at, out, state)) return stop(base + at);
        stops &= ~below(at);
      }
      at = block;
      continue;
    } else {
      // A step: the text up to the next break or comment slash, 32 bytes
      // at most, and the run of breaks after it, up to what follows it.
      const unsigned text = lowest_set_bit(breaks_on | comments_on | block_end);
      const unsigned after = lowest_set_bit((~breaks_on & ~below(text)) | block_end);
      const std::uint64_t quotes_on = quotes >> at;
      const unsigned char* from = base + at;
      if ((quotes_on & below(text)) == 0) {
        vector.store16(out, vector.load16(from));
        vector.store16(out + 16, vector.load16(from + 16));
      } else {
        char* group_out = out;
        for (unsigned group = 0; group < block; group += 8) {
          const auto pattern = static_cast<unsigned>(quotes_on >> group) & 0xFF;
          vector.store16(group_out, vector.escape8(from + group, pattern));
          group_out += 8 + count_set_bits(pattern);
        }
      }
      out += text + count_set_bits(static_cast<unsigned>(quotes_on & below(text)));
      // A run of breaks that starts within the step's 32 bytes.
      const std::uint64_t run = ((breaks_on & (block_end - 1)) >> text) & 1;
      std::memcpy(out, separator_store, 8);
      // The common step: text follows the run within the block, or no run
      // and no comment ends a full block of text. (Bitwise, so that it costs
      // one branch.)
      const std::uint64_t leaves =
          (comments_on >> text) | (run & ((comments_on >> after) | (after / block)));
      if ((leaves & 1) == 0) {
        out += run * (separator_close_size + separator_rest_size);
        at += after;
        rest_written = run != 0 && !state.stop_at_pieces;
        if (run != 0 && state.stop_at_pieces && !note_piece(base + at, out, state))
          return stop(base + at);
        continue;
      }
      if (run == 0) {
        comment = at + text;
      } else {
        // The run reaches the block's end, where the rest waits, or a comment.
        out += separator_close_size;
        held = true;
        if (((comments_on >> after) & 1) == 0) {
          at += after;
          continue;
        }
        comment = at + after;
      }
    }
    // At a comment: past it where it is skipped, and the text after it
    // settled; the window starts again there.
    in = base + comment;
    state.at_line_start = held;
    state.separator_held = held;
    held = false;
    if (!skip_comment(in, end, state, find_end) || !settle(in)) return stop(in);
    base = in;
    at = 0;
    walking = window_fits();
    if (walking) scan_window();
  }
  in = base + at;
  // A whole separator before the text at `in`: its rest is taken back and
  // held, to leave the state as the scalar kernel would.
  if (rest_written) {
    out -= separator_rest_size;
    held = true;
  }
  if (held) {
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
template <class Loop, class FindEnd = decltype(&comment_end)>
const unsigned char* skipping_comments(Loop loop, const unsigned char* in, const unsigned char* end,
                                       const unsigned char* limit, char*& out_ref,
                                       text_state& state_ref, FindEnd find_end = comment_end) {
  char* out = out_ref;
  text_state state = state_ref;
  for (;;) {
    in = loop(in, end, limit, out, state);
    if (in >= limit || !opens_comment(in, end) || !skip_comment(in, end, state, find_end)) break;
  }
  out_ref = out;
  state_ref = state;
  return in;
}

}  // namespace
}  // namespace score2cs

#endif
