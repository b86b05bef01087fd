// How the program reads a score and writes its text: buffers that fit the
// input where its size is known, and small reused ones where it is not; and
// a thread that reads ahead of the converter where asked and the input is
// large.
#ifndef SCORE2CS_SCORE_READING_HPP
#define SCORE2CS_SCORE_READING_HPP

#include <cstddef>
#include <memory>

#include "byte_reader.hpp"
#include "standard_streams.hpp"

namespace score2cs {

// Whether a thread reads ahead: by the input's size (the default), always,
// or never (SCORE2CS_READ_AHEAD=all or 0).
enum class read_ahead_choice { by_size, always, never };

class score_reading {
 public:
  score_reading(standard_input& input, read_ahead_choice choice);

  block_source& blocks() { return *blocks_; }
  // The chunk that a streamed text goes out through: big enough for the
  // whole text of a small file, and no bigger than a block otherwise.
  std::size_t text_chunk_size() const { return chunk_size_; }

 private:
  std::unique_ptr<block_source> blocks_;
  std::size_t chunk_size_;
};

}  // namespace score2cs

#endif
