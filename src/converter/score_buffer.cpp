#include "score_buffer.hpp"

#include <algorithm>

namespace score2cs {

void text_buffer::append_across_chunks(const char* bytes, std::size_t count) {
  while (count != 0) {
    if (free_begin_ == free_end_) add_chunk();
    std::size_t part = std::min(count, static_cast<std::size_t>(free_end_ - free_begin_));
    std::memcpy(free_begin_, bytes, part);
    free_begin_ += part;
    bytes += part;
    count -= part;
  }
}

std::string_view score_buffer::whole() const {
  std::string_view text;
  std::size_t chunks = 0;
  write_to([&](const char* data, std::size_t count) {
    text = std::string_view(data, count);
    return ++chunks == 1;
  });
  return chunks <= 1 ? text : std::string_view();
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

void text_buffer::append_made(const char* bytes, std::size_t count) {
  if (!drain_ || chunks_.empty()) return append(bytes, count);
  if (free_begin_ != chunks_.back().data()) drain_chunk();
  if (count == 0) return;
  drain_(bytes, count);
  full_size_ += count;
}

// Streamed: the chunk's bytes go out, and it is filled again.
void text_buffer::drain_chunk() {
  char* start = chunks_.back().data();
  drain_(start, static_cast<std::size_t>(free_begin_ - start));
  full_size_ += static_cast<std::size_t>(free_begin_ - start);
  free_begin_ = start;
}

void text_buffer::add_chunk() {
  if (drain_ && !chunks_.empty()) return drain_chunk();
  std::size_t capacity = chunk_size_;
  if (!drain_ && !chunks_.empty()) {
    capacity = std::min(chunks_.back().size() * 2, score_buffer::largest_chunk_size);
    if (capacity >= score_buffer::first_huge_chunk_from)
      capacity = std::max(capacity, memory_block::huge_page_size);
  }
  // Filled before the next one is made, all but the last: its pages are
  // made in one go.
  chunks_.emplace_back(capacity, true);
  if (chunks_.size() > 1) full_size_ += chunks_[chunks_.size() - 2].size();
  free_begin_ = chunks_.back().data();
  free_end_ = free_begin_ + capacity;
}

}  // namespace score2cs
