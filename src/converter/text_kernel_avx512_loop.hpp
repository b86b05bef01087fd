// The AVX-512 kernel's loop, written once with Intel's intrinsic names: the
// native kernel compiles it for AVX-512 (text_kernels_avx512.cpp), and the
// tests compile it against SIMDe, portable versions of the same intrinsics,
// so that it is tested on any processor. Whoever includes it provides the
// intrinsics first.
//
// Each step takes a block of 64 bytes. A block of plain text is stored as it
// is; one of text and line breaks alone has each run of text stored whole,
// four runs whatever the block holds (write_block_runs), or its breaks
// walked from their mask where the caller hears of each piece. Any other block is written sixteen
// bytes at a time: each byte is spread over four slots of a 64-byte vector,
// which hold what it may become, and a mask keeps the slots it does become,
// packed together by vpcompressb:
// - text: a backslash before a double quote, the byte, and the space and quote
//   that close the line's literal where a line break follows it;
// - the first line break of a run: the rest of the separator (space, plus,
//   line feed, quote), taken back at the end where no text follows the run;
// - any other line break: nothing.
// So such a block costs the same whatever it holds, with no branch on its
// bytes; a slash that opens a comment ends the block there, and the run.
#ifndef SCORE2CS_TEXT_KERNEL_AVX512_LOOP_HPP
#define SCORE2CS_TEXT_KERNEL_AVX512_LOOP_HPP

#include "text_kernel_parts.hpp"

namespace score2cs {
namespace {

// For each sixteenth of a block, the vpermb control that spreads its bytes
// over the 64 slots, each four times (`of_bytes` false); or, for a permute of
// two tables, the block's bytes and a text byte's slots, the one that puts
// each byte in slot 1 of its four and the text slots' constants in the rest
// (`of_bytes` true).
struct spread_controls {
  alignas(64) unsigned char index[4][64];
};

constexpr spread_controls make_spread_controls(bool of_bytes) {
  spread_controls controls{};
  for (int part = 0; part < 4; ++part) {
    for (int i = 0; i < 64; ++i)
      controls.index[part][i] =
          static_cast<unsigned char>(!of_bytes || i % 4 == 1 ? 16 * part + i / 4 : 64 + i % 4);
  }
  return controls;
}

constexpr spread_controls spread_indices = make_spread_controls(false);
constexpr spread_controls slot_indices = make_spread_controls(true);

struct avx512_blocks {
  static constexpr std::size_t width = 64;
  // What a byte's four slots keep, a bit each; a code a byte.
  static constexpr char keep_escape = 1;      // the backslash before a quote
  static constexpr char keep_byte = 2;        // the byte itself
  static constexpr char keep_close = 12;      // the space and quote after it
  static constexpr char keep_separator = 31;  // all four, with the separator's bytes

  // Written out, since GCC compiles an implicit constructor for the default
  // target, not for the region's.
  avx512_blocks()
      : line_feed(_mm512_set1_epi8('\n')),
        carriage_return(_mm512_set1_epi8('\r')),
        slash(_mm512_set1_epi8('/')),
        asterisk(_mm512_set1_epi8('*')),
        quote(_mm512_set1_epi8('"')),
        text_slots(_mm512_set1_epi32(slots('\\', 0, ' ', '"'))),
        separator_slots(_mm512_set1_epi32(slots(' ', '+', '\n', '"'))),
        slot_bits(_mm512_set1_epi32(slots(1, 2, 4, 8))),
        separator_bit(_mm512_set1_epi8(16)),
        line_feed32(_mm256_set1_epi8('\n')),
        asterisk32(_mm256_set1_epi8('*')),
        slash32(_mm256_set1_epi8('/')),
        spread{_mm512_load_si512(spread_indices.index[0]),
               _mm512_load_si512(spread_indices.index[1]),
               _mm512_load_si512(spread_indices.index[2]),
               _mm512_load_si512(spread_indices.index[3])} {}

  const __m512i line_feed, carriage_return, slash, asterisk, quote;
  const __m512i text_slots, separator_slots, slot_bits, separator_bit;
  // For the search for a comment's end, 32 bytes a step.
  const __m256i line_feed32, asterisk32, slash32;
  // For each sixteenth of a block, the vector of its bytes, each four times.
  const __m512i spread[4];

  static int slots(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return static_cast<int>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
                            static_cast<std::uint32_t>(c) << 16 |
                            static_cast<std::uint32_t>(d) << 24);
  }

  std::uint64_t breaks(__m512i bytes) const {
    return _mm512_cmpeq_epi8_mask(bytes, line_feed) |
           _mm512_cmpeq_epi8_mask(bytes, carriage_return);
  }

  // The slashes among `bytes` that open a comment, as `next` (the bytes
  // one on) shows.
  std::uint64_t comments(__m512i bytes, __m512i next) const {
    return _mm512_cmpeq_epi8_mask(bytes, slash) &
           (_mm512_cmpeq_epi8_mask(next, slash) | _mm512_cmpeq_epi8_mask(next, asterisk));
  }

  // For find_comment_end: a bit for each of the 32 bytes at `in` that is a
  // line feed, or an asterisk followed by a slash (reading one more). By
  // byte masks, as AVX2 makes them: a test of one costs less than of a mask
  // register.
  std::uint32_t line_feeds(const unsigned char* in) const {
    return byte_mask(_mm256_cmpeq_epi8(load32(in), line_feed32));
  }
  std::uint32_t comment_closes(const unsigned char* in) const {
    return byte_mask(_mm256_and_si256(_mm256_cmpeq_epi8(load32(in), asterisk32),
                                      _mm256_cmpeq_epi8(load32(in + 1), slash32)));
  }
  static std::uint32_t byte_mask(__m256i found) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(found));
  }
  static __m256i load32(const unsigned char* in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  }

  // Writes the bytes of `codes` out from their slots; returns how many, and
  // sets `keep` to the slots kept, a bit each.
  std::size_t write_slots(char* out, __m512i bytes, __m512i codes, unsigned part,
                          std::uint64_t& kept) const {
    const __m512i text_values =
        _mm512_permutex2var_epi8(bytes, _mm512_load_si512(slot_indices.index[part]), text_slots);
    const __m512i spread_codes =
        _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, spread[part], codes);
    const std::uint64_t keep = _mm512_test_epi8_mask(spread_codes, slot_bits);
    const std::uint64_t separator = _mm512_test_epi8_mask(spread_codes, separator_bit);
    const __m512i values = _mm512_mask_blend_epi8(separator, text_values, separator_slots);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, values));
    kept = keep;
    return static_cast<std::size_t>(__builtin_popcountll(keep));
  }
};

// The lowest set bit's place, 64 where none is set: BMI's tzcnt, with no
// branch on whether there is one (as a conditional, the compilers make one).
inline unsigned first_bit(std::uint64_t mask) {
  return static_cast<unsigned>(_tzcnt_u64(mask));
}

// Writes the runs of text of the 64 bytes at `at`, which hold no quote and
// no comment, each followed by the whole separator where a run of breaks
// follows it within the block: `starts` has a bit where each run starts,
// `ends` where each ends at a break, and `text` a bit for each byte of text.
// Four runs whatever the block holds, as most blocks of short lines start
// three or four and a loop that stops at either mispredicts often; one past
// the last starts and ends at the block's end. Each run moves `out` past a
// separator whether one follows it or not, which costs no compare: the
// bytes written past the block's output, which what follows overwrites, are
// left behind by counting the output from the masks at the end.
inline void write_block_runs(const unsigned char* at, std::uint64_t starts, std::uint64_t ends,
                             std::uint64_t text, char*& out) {
  constexpr std::size_t separator_size = separator_close_size + separator_rest_size;
  char* const written_end = out + count_set_bits64(text) + separator_size * count_set_bits64(ends);
  auto write_run = [&] {
    const unsigned from = first_bit(starts), to = first_bit(ends);
    _mm512_storeu_si512(out, _mm512_loadu_si512(at + from));
    out += to - from;
    std::memcpy(out, separator_store, 8);
    out += separator_size;
    starts &= starts - 1;
    ends &= ends - 1;
  };
  write_run();
  write_run();
  write_run();
  write_run();
  while (starts != 0)
    write_run();
  out = written_end;
}

inline bool is_break(unsigned char byte) {
  return byte == '\n' || byte == '\r';
}

// Comments that end within the bytes are skipped here, where the state
// says so, and the loop goes on after them; where the caller hears of each
// piece (state.stop_at_pieces), it stops at the first.
const unsigned char* convert_blocks_avx512(const unsigned char* in, const unsigned char* end,
                                           const unsigned char* limit, char*& out_ref,
                                           text_state& state_ref) {
  // Kept in locals, so that the stores of text, which may alias anything, do
  // not make the compiler reload them.
  char* out = out_ref;
  text_state state = state_ref;
  constexpr std::size_t width = avx512_blocks::width;
  const avx512_blocks blocks;
  // A block is scanned with the byte after it.
  auto block_fits = [&](const unsigned char* at) {
    return at<limit&& static_cast<std::size_t>(end - at)> width;
  };
  // From text at `at`, block by block; returns where the blocks stopped, at
  // a comment or where the rest goes byte by byte.
  auto convert_blocks = [&](const unsigned char* at) {
    // The text before the first block gets its closing space and quote here
    // where a break follows it; in the loop, the byte before a break does.
    if (is_break(*at)) {
      std::memcpy(out, separator_close, separator_close_size);
      out += separator_close_size;
    }
    std::uint64_t break_before = 0;  // whether the byte before the block is a break
    bool at_comment = false;
    while (block_fits(at)) {
      const __m512i bytes = _mm512_loadu_si512(at);
      const __m512i next = _mm512_loadu_si512(at + 1);
      const std::uint64_t breaks = blocks.breaks(bytes);
      const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(bytes, blocks.quote);
      const std::uint64_t comments = blocks.comments(bytes, next);
      // Plain text, and no break after it that its last byte would close,
      // nor one before it where a piece would start.
      if ((breaks | quotes | comments) == 0 && !is_break(at[width]) &&
          !(break_before != 0 && state.stop_at_pieces)) {
        _mm512_storeu_si512(out, bytes);
        out += width;
        at += width;
        break_before = 0;
        continue;
      }
      // Where the caller hears of each piece: whether the notes have room for
      // a block of them.
      piece_notes* const notes = state.notes;
      const bool noting =
          state.stop_at_pieces && notes != nullptr && notes->capacity - notes->piece_count >= width;
      // Text and line breaks alone: each run of text between the breaks is
      // stored whole, 64 bytes from where it starts, and each run of breaks
      // writes the separator (its close, where the run opens the block, was
      // written before it). Walked from the mask of breaks; each run of text
      // after a break is a piece, noted where the caller hears of each.
      if ((quotes | comments) == 0 && !state.stop_at_pieces &&
          static_cast<std::size_t>(end - at) >= 2 * width) {
        // A run of breaks that opens the block and no run before it: its
        // separator's rest (the close went before the block).
        std::memcpy(out, separator_rest, separator_rest_size);
        out += (breaks & ~break_before & 1) * separator_rest_size;
        write_block_runs(at, ~breaks & (breaks << 1 | break_before | 1),
                         breaks & ~(breaks << 1) & ~std::uint64_t{1}, ~breaks, out);
        break_before = breaks >> 63;
        std::memcpy(out, separator_close, separator_close_size);
        out += break_before == 0 && is_break(at[width]) ? separator_close_size : 0;
        at += width;
        continue;
      }
      if ((quotes | comments) == 0 && noting && static_cast<std::size_t>(end - at) >= 2 * width) {
        const std::uint64_t text_bytes = ~breaks;
        unsigned pos = 0;
        bool piece = break_before != 0;
        // Noted through locals, which the stores of text cannot change.
        piece_place* const note_at = noting ? notes->pieces + notes->piece_count : nullptr;
        std::size_t noted_count = 0;
        if ((breaks & 1) != 0) {
          std::memcpy(out, separator_rest, separator_rest_size);
          out += break_before != 0 ? 0 : separator_rest_size;
          pos = text_bytes != 0 ? lowest_set_bit(text_bytes) : width;
          piece = true;
        }
        while (pos < width) {
          if (noting && piece) note_at[noted_count++] = notes->piece_at(at + pos, out);
          piece = true;
          const std::uint64_t breaks_on = breaks >> pos;
          const unsigned length = breaks_on != 0 ? lowest_set_bit(breaks_on) : width - pos;
          _mm512_storeu_si512(out, _mm512_loadu_si512(at + pos));
          out += length;
          pos += length;
          if (pos == width) break;
          std::memcpy(out, separator_store, 8);
          out += separator_close_size + separator_rest_size;
          const std::uint64_t text_on = text_bytes >> pos;
          pos = text_on != 0 ? pos + lowest_set_bit(text_on) : width;
        }
        // The last byte's close, where it is text and a break follows.
        break_before = breaks >> 63;
        std::memcpy(out, separator_close, separator_close_size);
        out += break_before == 0 && is_break(at[width]) ? separator_close_size : 0;
        if (noted_count != 0) notes->piece_count += noted_count;
        at += width;
        continue;
      }
      // The bytes before the first comment (all when there is none). Where
      // the caller hears of each piece (text after a break), the block's
      // pieces are noted while the notes have room for a block of them, or
      // else it stops before the first.
      const std::uint64_t pieces =
          state.stop_at_pieces ? ~(breaks | comments) & ((breaks << 1) | break_before) : 0;
      const bool noting_pieces = pieces != 0 && noting;
      const std::uint64_t stops = comments | (noting_pieces ? 0 : pieces);
      const std::uint64_t taken = (stops & (0 - stops)) - 1;
      const std::uint64_t text = ~breaks & taken;
      const std::uint64_t closes = text & blocks.breaks(next);
      const std::uint64_t runs = breaks & ~((breaks << 1) | break_before) & taken;
      const __m512i codes = _mm512_or_si512(
          _mm512_or_si512(
              _mm512_maskz_mov_epi8(text, _mm512_set1_epi8(avx512_blocks::keep_byte)),
              _mm512_maskz_mov_epi8(quotes & text, _mm512_set1_epi8(avx512_blocks::keep_escape))),
          _mm512_or_si512(
              _mm512_maskz_mov_epi8(closes, _mm512_set1_epi8(avx512_blocks::keep_close)),
              _mm512_maskz_mov_epi8(runs, _mm512_set1_epi8(avx512_blocks::keep_separator))));
      // Only the sixteenths before a comment, which may be near.
      const unsigned stop = stops != 0 ? lowest_set_bit(stops) : width;
      const std::uint64_t noted = noting_pieces ? pieces & taken : 0;
      // Noted through locals, which the stores of text cannot change.
      piece_place* const note_at = noting_pieces ? notes->pieces + notes->piece_count : nullptr;
      std::size_t noted_count = 0;
      if (noted == 0 && stop == width) {
        // The common block, with no comment and no piece to note: its four
        // sixteenths in a row, with no loop and no notes to keep registers
        // for (a third less time for quoted text).
        std::uint64_t kept;
        out += blocks.write_slots(out, bytes, codes, 0, kept);
        out += blocks.write_slots(out, bytes, codes, 1, kept);
        out += blocks.write_slots(out, bytes, codes, 2, kept);
        out += blocks.write_slots(out, bytes, codes, 3, kept);
      } else {
        for (unsigned part = 0; part * 16 < stop; ++part) {
          std::uint64_t kept;
          const std::size_t written = blocks.write_slots(out, bytes, codes, part, kept);
          // Each piece's text starts after the slots that its bytes' part
          // keeps before it, four a byte.
          for (std::uint64_t starts = (noted >> (16 * part)) & 0xFFFF; starts != 0;
               starts &= starts - 1) {
            const unsigned byte = lowest_set_bit(starts);
            const std::uint64_t before = (std::uint64_t{1} << (4 * byte)) - 1;
            note_at[noted_count++] =
                notes->piece_at(at + 16 * part + byte, out + __builtin_popcountll(kept & before));
          }
          out += written;
        }
      }
      if (noted_count != 0) notes->piece_count += noted_count;
      if (!noting_pieces && (pieces & (taken + 1)) != 0) {
        // A piece starts after the run before it, whose separator stays
        // written whole.
        state.piece_begun = true;
        return at + stop;
      }
      if (comments != 0) {
        break_before = stop != 0 ? (breaks >> (stop - 1)) & 1 : break_before;
        at += stop;
        at_comment = true;
        break;
      }
      break_before = breaks >> 63;
      at += width;
    }
    if (break_before != 0) {
      // The byte before `at` was a break, and its run wrote the separator
      // whole, which is held back instead.
      out -= separator_rest_size;
      state.at_line_start = true;
      state.separator_held = true;
    } else if (!at_comment && is_break(*at)) {
      // The last byte's close is written: the break after it is taken.
      state.at_line_start = true;
      state.separator_held = true;
      ++at;
    }
    return at_comment ? at : convert_bytes(at, end, limit, out, state);
  };
  auto find_end = [&blocks](const unsigned char* at, const unsigned char* to) {
    return find_comment_end(blocks, at, to);
  };
  // The blocks start after text; the text after a comment is settled first.
  const text_settler<decltype(find_end)> settle{end, limit, out, state, find_end};
  while (settle(in) && in < limit) {
    in = block_fits(in) ? convert_blocks(in) : convert_bytes(in, end, limit, out, state);
    if (in >= limit || state.piece_begun) break;
    // At a comment: skipped where it ends within the bytes and the state
    // says so (noted, for a listener's conversion, or else it stops there),
    // and the loop goes on after it; or where the blocks left off early.
    if (opens_comment(in, end) && !skip_comment(in, end, state, find_end)) break;
  }
  out_ref = out;
  state_ref = state;
  return in;
}

}  // namespace
}  // namespace score2cs

#endif
