// The converted text, kept as a list of chunks that are filled in order and
// never moved, so growing it copies nothing and holds little spare memory.
#ifndef SCORE2CS_SCORE_BUFFER_HPP
#define SCORE2CS_SCORE_BUFFER_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace score2cs {

class score_buffer {
 public:
  // The first chunk holds 32 KiB; each later one doubles, up to 1 MiB.
  static constexpr std::size_t first_chunk_size = 32768;
  static constexpr std::size_t largest_chunk_size = 1 << 20;

  score_buffer() = default;
  score_buffer(const score_buffer&) = delete;
  score_buffer& operator=(const score_buffer&) = delete;

  // Throws std::bad_alloc when no memory is left for a new chunk.
  void append(char byte) {
    if (free_begin_ == free_end_) add_chunk();
    *free_begin_++ = byte;
  }
  void append(const char* bytes, std::size_t count);

  std::size_t size() const { return full_size_ + current_size(); }
  bool empty() const { return size() == 0; }

  // Hands each chunk's bytes (never none), in order, to write(data, size), and stops at
  // the first one for which it returns false. Returns whether all were taken.
  template <class Write>
  bool write_to(Write&& write) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      std::size_t count = i + 1 == chunks_.size() ? current_size() : chunks_[i].capacity;
      if (!write(chunks_[i].bytes.get(), count)) return false;
    }
    return true;
  }

  std::string to_string() const;

 private:
  void add_chunk();
  std::size_t current_size() const {
    return chunks_.empty() ? 0 : static_cast<std::size_t>(free_begin_ - chunks_.back().bytes.get());
  }

  struct chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
  };
  std::vector<chunk> chunks_;  // all full but the last
  std::size_t full_size_ = 0;  // bytes in all chunks but the last
  char* free_begin_ = nullptr;
  char* free_end_ = nullptr;
};

}  // namespace score2cs

#endif
