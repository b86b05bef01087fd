// How the program reads a score and writes its text: buffers that fit the
// input where its size is known, and small reused ones where it is not; a
// thread that reads ahead of the converter where asked and the input is
// large, and another between them that removes the score's comments.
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
// Whether a thread of its own removes the comments of what is read ahead:
// by the input and the processors that the process may run on (the
// default: a file whose first block has comments enough, and three
// processors or more), wherever the score is read ahead, or never.
enum class removal_choice { by_processors, always, never };

// Whether a second thread converts every other block of what is read
// ahead: by the input and the processors (the default: a file read ahead,
// with a processor for each thread), wherever the score is read ahead, or
// never.
enum class conversion_choice { by_processors, always, never };

struct reading_choice {
  read_ahead_choice ahead = read_ahead_choice::by_size;
  removal_choice removal = removal_choice::by_processors;
  conversion_choice conversion = conversion_choice::by_processors;
};

class comment_filter;

class score_reading {
 public:
  // With `skips_comments`, for a conversion that skips comments silently,
  // the comments may be removed before it: what stays converts alike.
  score_reading(standard_input& input, reading_choice choice, bool skips_comments);
  ~score_reading();

  block_source& blocks() { return *blocks_; }
  // The blocks converted ahead, for a conversion that skips comments
  // silently; null where none are.
  conversions_ahead* conversions() const { return conversions_; }
  // The chunk that a streamed text goes out through: big enough for the
  // whole text of a small file, and no bigger than a block otherwise.
  std::size_t text_chunk_size() const { return chunk_size_; }

 private:
  std::unique_ptr<comment_filter> filter_;  // outlives the blocks that use it
  std::unique_ptr<block_source> blocks_;
  conversions_ahead* conversions_ = nullptr;
  std::size_t chunk_size_;
};

}  // namespace score2cs

#endif
