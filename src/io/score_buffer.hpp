// The converted text held whole until it is written out: a list of chunks
// that are filled in order and never moved, so that growing it copies
// nothing and holds little spare memory.
#ifndef SCORE2CS_SCORE_BUFFER_HPP
#define SCORE2CS_SCORE_BUFFER_HPP

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "memory_block.hpp"

namespace score2cs {

class score_buffer {
 public:
  // The first chunk holds 32 KiB; each later one doubles, up to 4 MiB.
  static constexpr std::size_t first_chunk_size = 32768;
  static constexpr std::size_t largest_chunk_size = std::size_t{1} << 22;

  score_buffer() = default;
  score_buffer(const score_buffer&) = delete;
  score_buffer& operator=(const score_buffer&) = delete;

  // Throws std::bad_alloc when no memory is left for a new chunk.
  void append(const char* bytes, std::size_t count) {
    if (count <= static_cast<std::size_t>(free_end_ - free_begin_)) {
      if (count != 0) std::memcpy(free_begin_, bytes, count);
      free_begin_ += count;
    } else {
      append_across_chunks(bytes, count);
    }
  }
  void append(std::string_view text) { append(text.data(), text.size()); }

  std::size_t size() const { return full_size_ + current_size(); }
  bool empty() const { return size() == 0; }

  // Hands each chunk's bytes (never none), in order, to write(data, size),
  // and stops at the first one for which it returns false. Returns whether
  // all were taken.
  template <class Write>
  bool write_to(Write&& write) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      std::size_t count = i + 1 == chunks_.size() ? current_size() : chunks_[i].size();
      if (count != 0 && !write(chunks_[i].data(), count)) return false;
    }
    return true;
  }
  std::string to_string() const { return to_string(0, size()); }
  // The bytes from `from` up to `to`.
  std::string to_string(std::size_t from, std::size_t to) const;

 private:
  void append_across_chunks(const char* bytes, std::size_t count);
  void add_chunk();
  std::size_t current_size() const {
    return chunks_.empty() ? 0 : static_cast<std::size_t>(free_begin_ - chunks_.back().data());
  }

  std::vector<memory_block> chunks_;  // all full but the last
  std::size_t full_size_ = 0;         // bytes in all chunks but the last
  char* free_begin_ = nullptr;
  char* free_end_ = nullptr;
};

}  // namespace score2cs

#endif
