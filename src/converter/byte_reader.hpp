// Input for the converter: a source hands out blocks of bytes, and a reader
// serves them one at a time (or as buffered runs) from a block buffer, so the
// converter runs unchanged on a string in tests and on standard input.
#ifndef SCORE2CS_BYTE_READER_HPP
#define SCORE2CS_BYTE_READER_HPP

#include <cstddef>
#include <optional>
#include <string_view>

#include "memory_block.hpp"

namespace score2cs {

// Where the bytes come from. read() fills up to `capacity` bytes of `buffer`
// and returns how many it stored; 0 means the input has ended.
class byte_source {
 public:
  virtual ~byte_source() = default;
  virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
};

// The bytes of a string, at most `piece_size` per read (to exercise refills).
class string_source final : public byte_source {
 public:
  explicit string_source(std::string_view bytes, std::size_t piece_size = 0)
      : rest_(bytes), piece_size_(piece_size) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;

 private:
  std::string_view rest_;
  std::size_t piece_size_;
};

// Where a reader's blocks come from, for a source that fills blocks of its
// own (ahead of the reader, say). next_block() hands out the next one, done
// with the one before it, and sets `count` to its size; 0 at the end.
class block_source {
 public:
  virtual ~block_source() = default;
  virtual const unsigned char* next_block(std::size_t& count) = 0;
};

// The blocks of a byte_source, read into one buffer of `block_size` bytes;
// `used_at_once` as for memory_block, for input that fills it.
class copied_blocks final : public block_source {
 public:
  copied_blocks(byte_source& source, std::size_t block_size, bool used_at_once = false)
      : source_(source), block_(block_size, used_at_once) {}
  const unsigned char* next_block(std::size_t& count) override;

 private:
  byte_source& source_;
  memory_block block_;
};

class byte_reader {
 public:
  // Returned by next() once the source has ended; distinct from every byte.
  static constexpr int end_of_input = -1;
  // The block that a byte_source is read into unless told otherwise.
  static constexpr std::size_t default_block_size = std::size_t{1} << 17;

  // The block for a source of `size` bytes in all: no more than they need.
  static constexpr std::size_t block_for(std::size_t size) {
    return size < default_block_size ? size + 1 : default_block_size;
  }

  explicit byte_reader(byte_source& source, std::size_t block_size = default_block_size)
      : copied_(std::in_place, source, block_size), blocks_(*copied_) {}
  explicit byte_reader(block_source& blocks) : blocks_(blocks) {}
  byte_reader(const byte_reader&) = delete;
  byte_reader& operator=(const byte_reader&) = delete;

  // The next byte (0 to 255), or end_of_input.
  int next() { return position_ != end_ ? *position_++ : refill(); }

  // The bytes already buffered after the last one returned, for scanning a
  // run at once; skip() consumes the first `count` of them.
  const unsigned char* buffered_begin() const { return position_; }
  const unsigned char* buffered_end() const { return end_; }
  void skip(std::size_t count) { position_ += count; }
  // Where the block that the buffered bytes belong to starts.
  const unsigned char* block_begin() const { return block_; }
  // Takes back the byte that next() has just returned; valid only then.
  void unget() { --position_; }

  // Discards bytes up to and including the next `byte`. Returns false when
  // the input ends first.
  bool skip_past(unsigned char byte);

  // How many bytes have been consumed so far.
  std::size_t offset() const {
    return position_ != nullptr ? before_block_ + static_cast<std::size_t>(position_ - block_)
                                : before_block_;
  }

 private:
  int refill();

  std::optional<copied_blocks> copied_;  // for a byte_source
  block_source& blocks_;
  bool ended_ = false;
  std::size_t before_block_ = 0;  // bytes of the blocks before the current one
  const unsigned char* block_ = nullptr;
  const unsigned char* position_ = nullptr;
  const unsigned char* end_ = nullptr;
};

}  // namespace score2cs

#endif
