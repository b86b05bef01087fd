#include "byte_reader.hpp"

#include <algorithm>
#include <cstring>

namespace score2cs {

std::size_t string_source::read(unsigned char* buffer, std::size_t capacity) {
  std::size_t count = std::min(rest_.size(), capacity);
  if (piece_size_ != 0) count = std::min(count, piece_size_);
  std::memcpy(buffer, rest_.data(), count);
  rest_.remove_prefix(count);
  return count;
}

const unsigned char* copied_blocks::next_block(std::size_t& count) {
  unsigned char* block = reinterpret_cast<unsigned char*>(block_.data());
  count = source_.read(block, block_.size());
  return block;
}

int byte_reader::refill() {
  if (ended_) return end_of_input;
  if (end_ != nullptr) before_block_ += static_cast<std::size_t>(end_ - block_);
  std::size_t count = 0;
  block_ = blocks_.next_block(count);
  if (count == 0) {
    ended_ = true;
    position_ = end_ = nullptr;
    return end_of_input;
  }
  position_ = block_;
  end_ = block_ + count;
  return *position_++;
}

bool byte_reader::skip_past(unsigned char byte) {
  for (;;) {
    if (position_ != end_) {
      const void* found = std::memchr(position_, byte, static_cast<std::size_t>(end_ - position_));
      if (found != nullptr) {
        position_ = static_cast<const unsigned char*>(found) + 1;
        return true;
      }
      position_ = end_;
    }
    if (refill() == end_of_input) return false;
    --position_;  // refill() handed out the block's first byte: search it too
  }
}

}  // namespace score2cs
