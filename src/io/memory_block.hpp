// Uninitialised memory for the blocks of input and the converted text. A
// block that is all used at once may have its pages made in one call, which
// costs half as much as a fault for each (at 8 MiB, a score read through
// such a block took a quarter less time); a small one comes from the heap,
// where it costs no call.
#ifndef SCORE2CS_MEMORY_BLOCK_HPP
#define SCORE2CS_MEMORY_BLOCK_HPP

#include <cstddef>

namespace score2cs {

class memory_block {
 public:
  // Throws std::bad_alloc when the memory cannot be had. With
  // `used_at_once`, the pages of a block larger than 32 KiB are made now,
  // where the system can.
  explicit memory_block(std::size_t size, bool used_at_once = false);
  ~memory_block();
  memory_block(memory_block&& other) noexcept;
  memory_block(const memory_block&) = delete;
  memory_block& operator=(const memory_block&) = delete;
  memory_block& operator=(memory_block&&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t size_;
  void* mapping_ = nullptr;  // set when the block is a mapping of its own
  std::size_t mapping_size_ = 0;
};

}  // namespace score2cs

#endif
