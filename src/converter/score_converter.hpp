// The score converter: score bytes in, the body of a C# string expression out.
#ifndef SCORE2CS_SCORE_CONVERTER_HPP
#define SCORE2CS_SCORE_CONVERTER_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "byte_reader.hpp"
#include "score_buffer.hpp"
#include "text_kernels.hpp"

namespace score2cs {

// Reads the score to its end and appends its conversion to `text`: one C#
// string literal per line, joined by " +" and a line feed, from the first
// literal's text (its opening double quote belongs to the declaration) to the
// last literal's closing double quote. Comments and blank lines are dropped
// and double quotes escaped; every other byte is copied as it is.
void convert_score(byte_reader& score, text_buffer& text);

// Told where the converted text comes from in the score: where each piece
// of text starts, and each comment dropped, in order, a batch at a time,
// which the listener may keep as it is.
// Offsets count bytes from the score's start. (The score's lines are
// score_lines.hpp's: a piece stands on the line of its first byte.)
class score_listener {
 public:
  // The converted text from a piece's `text_offset` on, up to the next
  // piece, comes from the score from its `offset` on, all on one line. A
  // piece starts each literal, and resumes one after a comment.
  using piece_place = score2cs::piece_place;
  using comment_kind = score2cs::comment_kind;
  using comment_place = score2cs::comment_place;
  template <class Place>
  struct batch {
    std::unique_ptr<Place[]> places;
    std::size_t count;
  };
  virtual ~score_listener() = default;
  virtual void pieces(batch<piece_place> pieces) = 0;
  virtual void comments(batch<comment_place> comments) = 0;
};

// The same, telling `listener` where everything comes from. The same kernels
// convert the text, noting where each piece starts and each comment.
void convert_score(byte_reader& score, text_buffer& text, score_listener& listener);

// A block of the score converted ahead of the converter, on its own, from a
// guessed state: the state that the converter is in between two bytes of
// text is all that the text from there on depends on, so where the guess
// is right, the text is what the converter would make of the block.
struct block_conversion {
  // The guess: the state that the conversion started from.
  bool at_line_start = true;
  bool separator_held = false;
  // The text of the block's first `taken` bytes, and the state after them.
  const char* text = nullptr;
  std::size_t text_size = 0;
  std::size_t taken = 0;
  bool ends_at_line_start = true;
  bool ends_separator_held = false;
};

// Converts the `count` bytes at `bytes`, as far as their text is sure
// whatever follows them (up to a slash that may open a comment running past
// them, or a slash at their end) and as far as the `room` bytes at `out`
// hold, with `kernel`, from the guessed state. Skips comments silently, as
// the converter does without a listener.
block_conversion convert_block_ahead(const unsigned char* bytes, std::size_t count,
                                     bool at_line_start, bool separator_held, char* out,
                                     std::size_t room, text_kernel kernel);

// Where the converter finds blocks converted ahead: asked once for each
// block that it begins between two bytes of text, by the block's first
// byte, just after the reader was handed the block.
class conversions_ahead {
 public:
  virtual ~conversions_ahead() = default;
  // The block's conversion, valid until the reader is handed the next
  // block; null for none.
  virtual const block_conversion* conversion_of(const unsigned char* block) = 0;
};

// The same, taking the conversions `ahead` (null: none) where they start
// from the state that the converter is in, and converting every other block
// itself: the text is the same either way.
void convert_score(byte_reader& score, text_buffer& text, conversions_ahead* ahead);

// The most bytes that converting `score` can give: each byte one, a double
// quote two, and a line break six (the separator), with the last literal's
// close, and room to spare for the kernels.
std::size_t text_size_bound(std::string_view score);

// The same for a score held in memory, handed to the converter `piece_size`
// bytes at a time (0: as much as the reader takes), with the given text
// kernel (null: the fastest this processor runs).
std::string convert_score(std::string_view score, std::size_t piece_size = 0,
                          text_kernel kernel = nullptr);

// The same, streamed: the text goes out through one buffer of `chunk_size`
// bytes, drained each time it is full, as a score file is converted.
std::string convert_score_streamed(std::string_view score, std::size_t chunk_size);

}  // namespace score2cs

#endif
