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
