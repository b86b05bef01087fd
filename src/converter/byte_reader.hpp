// Input for the converter: a source hands out blocks of bytes, and a reader
// serves them one at a time (or as buffered runs) from a block buffer, so the
// converter runs unchanged on a string in tests and on standard input.
#ifndef SCORE2CS_BYTE_READER_HPP
#define SCORE2CS_BYTE_READER_HPP

#include <cstddef>
#include <memory>
#include <string_view>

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

class byte_reader {
 public:
  // Returned by next() once the source has ended; distinct from every byte.
  static constexpr int end_of_input = -1;
  static constexpr std::size_t block_size = 1 << 18;

  // Its block is on the heap, so that a reader may stand on any stack.
  explicit byte_reader(byte_source& source)
      : source_(source), block_(new unsigned char[block_size]) {}
  byte_reader(const byte_reader&) = delete;
  byte_reader& operator=(const byte_reader&) = delete;

  // The next byte (0 to 255), or end_of_input.
  int next() { return position_ != end_ ? *position_++ : refill(); }

  // The bytes already buffered after the last one returned, for scanning a
  // run at once; skip() consumes the first `count` of them.
  const unsigned char* buffered_begin() const { return position_; }
  const unsigned char* buffered_end() const { return end_; }
  void skip(std::size_t count) { position_ += count; }
  // Takes back the byte that next() has just returned; valid only then.
  void unget() { --position_; }

  // Discards bytes up to and including the next `byte`. Returns false when
  // the input ends first.
  bool skip_past(unsigned char byte);

  // How many bytes have been consumed so far.
  std::size_t offset() const {
    return position_ != nullptr ? before_block_ + static_cast<std::size_t>(position_ - block_.get())
                                : before_block_;
  }

 private:
  int refill();

  byte_source& source_;
  bool ended_ = false;
  std::size_t before_block_ = 0;  // bytes of the blocks before the current one
  const unsigned char* position_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::unique_ptr<unsigned char[]> block_;
};

}  // namespace score2cs

#endif
