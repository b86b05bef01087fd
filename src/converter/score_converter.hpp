// The score converter: score bytes in, the body of a C# string expression out.
#ifndef SCORE2CS_SCORE_CONVERTER_HPP
#define SCORE2CS_SCORE_CONVERTER_HPP

#include <cstddef>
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
void convert_score(byte_reader& score, score_buffer& text);

// Told of each comment the converter drops, where it starts in the score.
class comment_listener {
 public:
  enum class kind { line, block };
  virtual ~comment_listener() = default;
  virtual void comment(kind what, std::size_t offset) = 0;
};

// The same, telling `comments` of each comment.
void convert_score(byte_reader& score, score_buffer& text, comment_listener& comments);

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
