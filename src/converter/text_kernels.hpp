// The byte-scanning kernels of the converter: each converts a run of score
// text straight into the text buffer's free space. They are the one place
// that knows the score's grammar: the converter runs every conversion, mapped
// or not, through them. The scalar kernel (text_kernels_scalar.cpp) defines
// what they do; the vector kernels (SSE2, AVX2, AVX-512, NEON) do the same, a block of
// bytes at a time, and are tested against it.
//
// The contract, for a new kernel too: it honours every field of text_state
// (a listener's conversion notes the comments it skips, and notes or stops
// at pieces; any other skips comments silently and passes pieces by), and converts exactly as
// the scalar kernel does, running past `limit` by a block at most. A kernel
// built on the shared parts (text_kernel_parts.hpp: begin_text with
// note_piece, end_line, convert_bytes, convert_text_blocks, text_settler,
// skipping_comments) gets that from them, and one that strips comments
// through comment_strip.hpp, where they are skipped silently, keeps its own
// path for every other conversion and for the edges. A kernel that notes pieces
// itself, a block at a time, notes them in order and only while the notes
// have room for the block's.
#ifndef SCORE2CS_TEXT_KERNELS_HPP
#define SCORE2CS_TEXT_KERNELS_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace score2cs {

// The line separator, which ends one line's literal and opens the next:
// space, quote, space, plus, line feed, quote. Its first two bytes close the
// literal at a line break; the rest is held back until text follows, so that
// the last literal ends in a space and a quote.
constexpr char separator_close[] = " \"";
constexpr std::size_t separator_close_size = sizeof separator_close - 1;
constexpr char separator_rest[] = " +\n\"";
constexpr std::size_t separator_rest_size = sizeof separator_rest - 1;

// What the converter knows between two bytes of text.
struct text_state {
  // Nothing has been appended since the start, the last line separator or
  // the last comment: a line break then appends nothing.
  bool at_line_start = true;
  // The last separator has been written only up to its space and quote; the
  // rest follows when more text does.
  bool separator_held = false;
  // Whether a kernel skips the comments that end within its bytes, rather
  // than stopping at each; off for a caller that must hear of every comment.
  bool skip_comments = false;
  // Whether a kernel stops where a piece of text starts (the first byte of
  // text after the start, a line break or a comment), for a caller that must
  // hear of each: it writes what goes before the piece (the rest of a held
  // separator), clears at_line_start, sets piece_begun and returns the
  // piece's first byte, with `out` where the piece's text goes. The next
  // call goes on from there.
  bool stop_at_pieces = false;
  // Set by a kernel that stopped at a piece; the caller clears it.
  bool piece_begun = false;
  // With stop_at_pieces: where a kernel notes the pieces it comes to rather
  // than stopping at each, and the comments that it skips, while there is
  // room (null: it stops at each piece, and skips no comment).
  struct piece_notes* notes = nullptr;
};

// Where a piece of text starts: in the converted text, and in the score.
struct piece_place {
  std::size_t text_offset;
  std::size_t offset;
};
enum class comment_kind { line, block };
// Where a comment starts in the score.
struct comment_place {
  comment_kind what;
  std::size_t offset;
};

// The pieces that a kernel comes to, and the comments that it skips, each in
// order, as offsets counted from the bases: the input byte at `in_base` is
// the score's `offset_base`, and the output at `out_base` the text's
// `text_base`. A kernel stops at a piece, as above, once `piece_count` has
// reached `capacity`, and at a comment that it cannot note, as where
// comments are not skipped.
struct piece_notes {
  piece_place* pieces;
  comment_place* comments;
  std::size_t capacity;  // of each
  std::size_t piece_count = 0;
  std::size_t comment_count = 0;
  const unsigned char* in_base = nullptr;
  std::size_t offset_base = 0;
  const char* out_base = nullptr;
  std::size_t text_base = 0;

  piece_place piece_at(const unsigned char* at, const char* out) const {
    return {text_base + static_cast<std::size_t>(out - out_base),
            offset_base + static_cast<std::size_t>(at - in_base)};
  }
  // The comment whose two opening bytes are at `at`.
  comment_place comment_at(const unsigned char* at) const {
    return {at[1] == '/' ? comment_kind::line : comment_kind::block,
            offset_base + static_cast<std::size_t>(at - in_base)};
  }
};

// Converts the score text that [in, end) starts with and writes it at `out`:
// ordinary bytes and plain slashes as they are, double quotes escaped, and
// line breaks by `state` (the first after text writes a space and a quote and
// holds the rest of the separator back; the first text after that writes the
// rest). Comments that end before `end` it skips where state.skip_comments
// says so, setting at_line_start as a comment does. Notes or stops at each
// piece where state.stop_at_pieces says so, and stops before a slash that
// may open any other comment (one followed by a slash or an asterisk, or the
// last byte of [in, end)), or once it has reached `limit` (at most a block past
// it, or past a comment that runs beyond it; a piece that starts at or past
// `limit` it may begin and stop at, or leave). Returns where it stopped; `out`
// is moved past what was written. `out` needs room for (limit - in + block) * 6 bytes
// and two blocks more (see kernel_input_for_room).
using text_kernel = const unsigned char* (*)(const unsigned char* in, const unsigned char* end,
                                             const unsigned char* limit, char*& out,
                                             text_state& state);

struct named_text_kernel {
  const char* name;
  text_kernel run;
};

// The most bytes a kernel writes for one byte of input: the rest of a held
// separator and an escaped quote.
constexpr std::size_t kernel_growth = 6;
// The widest block any kernel reads at once.
constexpr std::size_t kernel_block = 64;
// How many input bytes a kernel may be given for `room` bytes of output
// space; 0 when the room is too small to start.
constexpr std::size_t kernel_input_for_room(std::size_t room) {
  return room > 8 * kernel_block ? (room - 8 * kernel_block) / kernel_growth : 0;
}

// The reference: one byte at a time (text_kernels_scalar.cpp).
const unsigned char* convert_text_scalar(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out, text_state& state);

// Every kernel this processor can run, the scalar one first, named scalar,
// sse2, avx2, avx512 or neon.
std::vector<named_text_kernel> runnable_text_kernels();
// The one that conversions use: the fastest of them, unless one was pinned.
named_text_kernel best_text_kernel();
// Pins the runnable kernel of that name, for tests and benchmarks; false,
// changing nothing, where this processor runs none of that name.
bool pin_text_kernel(std::string_view name);

// Comment removal, for a conversion that skips comments silently: a score's
// bytes less every comment and the run of line breaks right after each
// convert to the same text (comment_strip.hpp says why). Where removal
// stands between two blocks: in text, a comment or the breaks after one, and
// how many of the next block's first bytes the last one's comment took.
struct comment_removal_state {
  enum class place : unsigned char {
    text = 0,
    line_comment = 1,
    block_comment = 2,
    breaks_after = 4
  };
  place where = place::text;
  unsigned char taken_ahead = 0;
};
// Removes them from the `blocks` blocks of 64 bytes at `bytes` (the byte
// after them read too, as the last one's follower), in place: the kept
// bytes move to the front, and their count is returned.
using comment_removal_kernel = std::size_t (*)(comment_removal_state& state, unsigned char* bytes,
                                               std::size_t blocks);
// The one in plain C++, for where no vector kernel runs.
std::size_t remove_comments_scalar(comment_removal_state& state, unsigned char* bytes,
                                   std::size_t blocks);
// The same for a score's last `count` bytes, at most a block, after which
// the score ends: nothing follows the last one.
std::size_t remove_last_comments(comment_removal_state& state, unsigned char* bytes,
                                 std::size_t count);
// The removal that goes with the runnable kernel of that name: on its own
// scan and compress where it has them, in plain C++ otherwise.
comment_removal_kernel comment_removal_of(std::string_view kernel_name);

// A removal's two steps apart, for a run of blocks that another thread
// walks: which bytes of each block stay (`kept`, a mask a block, bit i for
// its byte i), from `state` on, leaving `state` as the run leaves it, with
// the bytes left as they are; and then the bytes that the masks keep,
// moved block by block from `from` to `to`, at or before `from` (its stores
// reach no byte that it has still to read), their count returned.
struct comment_removal_steps {
  void (*masks)(comment_removal_state& state, const unsigned char* bytes, std::size_t blocks,
                std::uint64_t* kept);
  std::size_t (*compress)(unsigned char* to, const unsigned char* from, std::size_t blocks,
                          const std::uint64_t* kept);
};
// The steps of the removal that comment_removal_of() gives for that name.
comment_removal_steps comment_removal_steps_of(std::string_view kernel_name);
// The steps in plain C++.
comment_removal_steps removal_steps_scalar();

}  // namespace score2cs

#endif
