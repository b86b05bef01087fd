#include "score_buffer.hpp"

#include <algorithm>

namespace score2cs {

void score_buffer::append_across_chunks(const char* bytes, std::size_t count) {
  while (count != 0) {
    if (free_begin_ == free_end_) add_chunk();
    std::size_t part = std::min(count, static_cast<std::size_t>(free_end_ - free_begin_));
    std::memcpy(free_begin_, bytes, part);
    free_begin_ += part;
    bytes += part;
    count -= part;
  }
}

std::string score_buffer::to_string(std::size_t from, std::size_t to) const {
  std::string text;
  text.reserve(to - from);
  std::size_t at = 0;  // where the chunk starts in the text
  write_to([&](const char* data, std::size_t count) {
    std::size_t begin = std::max(from, at), end = std::min(to, at + count);
    if (begin < end) text.append(data + (begin - at), end - begin);
    at += count;
    return at < to;
  });
  return text;
}

void score_buffer::add_chunk() {
  std::size_t capacity = first_chunk_size;
  if (!chunks_.empty()) capacity = std::min(chunks_.back().size() * 2, largest_chunk_size);
  // Room for the new chunk in the list first, so that a failure leaves the
  // list as it was.
  chunks_.reserve(chunks_.size() + 1);
  // Filled before the next one is made, all but the last: its pages are
  // made in one go.
  chunks_.emplace_back(capacity, true);
  if (chunks_.size() > 1) full_size_ += chunks_[chunks_.size() - 2].size();
  free_begin_ = chunks_.back().data();
  free_end_ = free_begin_ + capacity;
}

}  // namespace score2cs
