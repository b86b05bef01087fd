// The converted text as the converter writes it: a text_buffer. Held whole
// (score_buffer), it is a list of chunks that are filled in order and never
// moved, so growing it copies nothing and holds little spare memory.
// Streamed (streamed_buffer), it is one chunk that goes to a drain each time
// it is full (or, written in place, nearly full) and is then filled again:
// the text passes through in constant memory. Held or streamed is only a
// matter of when the text goes out.
#ifndef SCORE2CS_SCORE_BUFFER_HPP
#define SCORE2CS_SCORE_BUFFER_HPP

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory_block.hpp"

namespace score2cs {

// What the converter appends to, held or streamed.
class text_buffer {
 public:
  // Takes each full (or nearly full) chunk's bytes; may throw to stop the
  // conversion.
  using drain = std::function<void(const char* bytes, std::size_t count)>;

  text_buffer(const text_buffer&) = delete;
  text_buffer& operator=(const text_buffer&) = delete;

  // Throws std::bad_alloc when no memory is left for a new chunk.
  void append(char byte) {
    if (free_begin_ == free_end_) add_chunk();
    *free_begin_++ = byte;
  }
  void append(const char* bytes, std::size_t count) {
    if (count <= static_cast<std::size_t>(free_end_ - free_begin_)) {
      if (count != 0) std::memcpy(free_begin_, bytes, count);
      free_begin_ += count;
    } else {
      append_across_chunks(bytes, count);
    }
  }

  // Text made elsewhere, whole: held, it is appended; streamed, the chunk's
  // bytes go to the drain and then these, from where they are, which saves
  // copying them into the chunk.
  void append_made(const char* bytes, std::size_t count);

  // The free space of the current chunk, for writing in place; written()
  // then takes the first `count` bytes of it as text. Streamed, a chunk
  // whose free space is down to an eighth goes to the drain at once, so
  // that the writer in place, who writes less the less room there is, is
  // never left with little: it costs a few more drains, and saves most of
  // the calls that the filling of each chunk's last part would take.
  char* free_space() const { return free_begin_; }
  std::size_t free_size() const { return static_cast<std::size_t>(free_end_ - free_begin_); }
  void written(std::size_t count) {
    free_begin_ += count;
    if (free_size() < drain_below_ && free_begin_ != nullptr) drain_chunk();
  }

  // All bytes appended, drained ones included.
  std::size_t size() const { return full_size_ + current_size(); }
  bool empty() const { return size() == 0; }

 protected:
  // Held, from a first chunk of `first_chunk` bytes.
  explicit text_buffer(std::size_t first_chunk) : chunk_size_(first_chunk) {}
  text_buffer(drain to, std::size_t chunk_size)
      : drain_(std::move(to)), chunk_size_(chunk_size), drain_below_(chunk_size / 8) {}
  ~text_buffer() = default;

  // Hands each chunk's bytes that has not gone to the drain (never none), in
  // order, to write(data, size), and stops at the first one for which it
  // returns false. Returns whether all were taken.
  template <class Write>
  bool write_chunks_to(Write&& write) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      std::size_t count = i + 1 == chunks_.size() ? current_size() : chunks_[i].size();
      if (count != 0 && !write(chunks_[i].data(), count)) return false;
    }
    return true;
  }

 private:
  void append_across_chunks(const char* bytes, std::size_t count);
  void add_chunk();
  void drain_chunk();
  std::size_t current_size() const {
    return chunks_.empty() ? 0 : static_cast<std::size_t>(free_begin_ - chunks_.back().data());
  }

  std::vector<memory_block> chunks_;  // all full but the last; streaming, only one
  std::size_t full_size_ = 0;         // bytes in all chunks but the last, or drained
  drain drain_;                       // empty: hold the whole text
  std::size_t chunk_size_;            // streamed, each chunk's; held, the first one's
  std::size_t drain_below_ = 0;       // streamed, the free space that drains the chunk
  char* free_begin_ = nullptr;
  char* free_end_ = nullptr;
};

// The whole text, held until it is written out.
class score_buffer final : public text_buffer {
 public:
  // The first chunk holds 32 KiB; each later one doubles, up to 4 MiB, but
  // for the one that would hold 512 KiB, which holds a huge page (2 MiB)
  // instead: a huge page costs about a quarter as much a byte to make as
  // small pages, and from there on its fixed cost is the lesser.
  static constexpr std::size_t first_chunk_size = 32768;
  static constexpr std::size_t first_huge_chunk_from = std::size_t{1} << 19;
  static constexpr std::size_t largest_chunk_size = std::size_t{1} << 22;

  score_buffer() : text_buffer(first_chunk_size) {}
  // With a first chunk of `first_chunk` bytes: one that holds the whole
  // text keeps it in one piece.
  explicit score_buffer(std::size_t first_chunk) : text_buffer(first_chunk) {}

  // Hands out all of the text, a chunk at a time, as write_chunks_to does.
  template <class Write>
  bool write_to(Write&& write) const {
    return write_chunks_to(std::forward<Write>(write));
  }
  std::string to_string() const { return to_string(0, size()); }
  // The whole text, where it is in one chunk; else empty.
  std::string_view whole() const;
  // The bytes from `from` up to `to`.
  std::string to_string(std::size_t from, std::size_t to) const;
};

// The text streamed: each full (or nearly full) chunk of `chunk_size` bytes
// goes to `to` as the converter writes it, and write_rest_to() hands out the
// last one.
class streamed_buffer final : public text_buffer {
 public:
  streamed_buffer(drain to, std::size_t chunk_size) : text_buffer(std::move(to), chunk_size) {}

  template <class Write>
  bool write_rest_to(Write&& write) const {
    return write_chunks_to(std::forward<Write>(write));
  }
};

}  // namespace score2cs

#endif
