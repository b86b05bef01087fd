/*
 * Bytes go into the free end of the last chunk, and a new chunk is added only once that one is
 * full, which size() and write_to() rely on.
 */
#include "score_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace score2cs {

void score_buffer::append(const char* bytes, std::size_t count) {
  while (count != 0) {
    if (free_begin_ == free_end_) add_chunk();
    std::size_t part = std::min(count, static_cast<std::size_t>(free_end_ - free_begin_));
    std::memcpy(free_begin_, bytes, part);
    free_begin_ += part;
    bytes += part;
    count -= part;
  }
}

std::string score_buffer::to_string() const {
  std::string text;
  text.reserve(size());
  write_to([&text](const char* data, std::size_t count) {
    text.append(data, count);
    return true;
  });
  return text;
}

void score_buffer::add_chunk() {
  std::size_t capacity = chunks_.empty()
                             ? first_chunk_size
                             : std::min(chunks_.back().capacity * 2, largest_chunk_size);
  // Left uninitialised: a chunk's pages are touched only as text fills them.
  chunk next{std::unique_ptr<char[]>(new char[capacity]), capacity};
  char* begin = next.bytes.get();
  chunks_.push_back(std::move(next));
  // The chunk before the new one is full by now, so its whole capacity counts as text: when the
  // second chunk is added, full_size_ goes from 0 to 32768.
  if (chunks_.size() > 1) full_size_ += chunks_[chunks_.size() - 2].capacity;
  free_begin_ = begin;
  free_end_ = begin + capacity;
}

}  // namespace score2cs
