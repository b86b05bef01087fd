#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "standard_streams.hpp"

namespace {

using score2cs::block_source;
using score2cs::standard_input;

// `size` bytes of a pattern that tells each offset apart within a block,
// read at most `piece` at a time (0: as much as asked), each read after
// `delay`. It notes whether any read came from another thread than the
// one that made it.
class pattern_input final : public standard_input {
 public:
  pattern_input(std::size_t size, std::size_t piece, std::chrono::microseconds delay)
      : size_(size), piece_(piece), delay_(delay) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    if (std::this_thread::get_id() != maker_) read_elsewhere = true;
    if (delay_.count() != 0) std::this_thread::sleep_for(delay_);
    std::size_t count = std::min(capacity, size_ - offset_);
    if (piece_ != 0) count = std::min(count, piece_);
    for (std::size_t i = 0; i < count; ++i)
      buffer[i] = byte_at(offset_ + i);
    offset_ += count;
    reads_done.fetch_add(1);
    return count;
  }
  bool failed() const override { return false; }
  int errno_value() const override { return 0; }
  void read_final_line() override {}

  static unsigned char byte_at(std::size_t offset) {
    return static_cast<unsigned char>((offset * 7 + offset / 251) & 0xFF);
  }

  std::atomic<bool> read_elsewhere{false};
  std::atomic<int> reads_done{0};

 private:
  std::size_t size_;
  std::size_t piece_;
  std::chrono::microseconds delay_;
  std::size_t offset_ = 0;
  std::thread::id maker_ = std::this_thread::get_id();
};

// Every byte of `blocks`, checked against the pattern in order; the count
// of bytes. `pause` after each block: a converter slower than the reads.
std::size_t check_all(block_source& blocks, std::chrono::microseconds pause) {
  std::size_t offset = 0;
  for (;;) {
    std::size_t count = 0;
    const unsigned char* block = blocks.next_block(count);
    if (count == 0) return offset;
    for (std::size_t i = 0; i < count; ++i, ++offset) {
      if (block[i] != pattern_input::byte_at(offset)) {
        ADD_FAILURE() << "byte " << offset << " is wrong";
        return offset;
      }
    }
    if (pause.count() != 0) std::this_thread::sleep_for(pause);
  }
}

TEST(ReadAhead, HandsOverEveryByteInOrderWhicheverSideWaits) {
  using std::chrono::microseconds;
  struct case_t {
    const char* name;
    std::size_t size, block, slots, piece;
    microseconds read_delay, convert_pause;
  };
  const case_t cases[] = {
      // Neither waits on purpose; many turns of the ring.
      {"both fast", 3'000'017, 4096, 8, 0, microseconds(0), microseconds(0)},
      // The ring stays full: the thread sleeps until part of it is free.
      {"converter slow", 200'003, 4096, 8, 0, microseconds(0), microseconds(300)},
      // The ring stays empty: the converter sleeps until a block comes.
      {"reader slow", 100'001, 4096, 8, 0, microseconds(300), microseconds(0)},
      // Short reads: blocks that are not full, as from a pipe.
      {"short reads", 500'000, 65536, 4, 1000, microseconds(0), microseconds(0)},
      // A ring of one block and one of two: no slot is ever free early.
      {"one slot", 100'000, 4096, 1, 0, microseconds(0), microseconds(0)},
      {"two slots", 100'000, 4096, 2, 0, microseconds(0), microseconds(50)},
      // An end that falls on a block's edge.
      {"whole blocks", 40 * 4096, 4096, 8, 0, microseconds(0), microseconds(0)},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    pattern_input input(c.size, c.piece, c.read_delay);
    std::unique_ptr<block_source> blocks = score2cs::read_ahead(input, c.block, c.slots, true);
    if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
    EXPECT_EQ(check_all(*blocks, c.convert_pause), c.size);
    EXPECT_TRUE(input.read_elsewhere);
  }
}

TEST(ReadAhead, AShortFirstBlockStaysOnTheCallersThread) {
  // Not at once: a first block that is not full is all there is.
  pattern_input input(1000, 0, std::chrono::microseconds(0));
  std::unique_ptr<block_source> blocks = score2cs::read_ahead(input, 4096, 8, false);
  if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
  EXPECT_EQ(check_all(*blocks, std::chrono::microseconds(0)), 1000u);
  EXPECT_FALSE(input.read_elsewhere);
}

TEST(ReadAhead, StopsWhenLeftWithTheRingFull) {
  // The converter stops after two blocks (an output that failed, say): the
  // thread, asleep on a full ring, ends, having read no more than the ring.
  pattern_input input(std::size_t{1} << 30, 0, std::chrono::microseconds(0));
  {
    std::unique_ptr<block_source> blocks = score2cs::read_ahead(input, 4096, 8, true);
    if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
    for (int i = 0; i < 2; ++i) {
      std::size_t count = 0;
      blocks->next_block(count);
      ASSERT_EQ(count, 4096u);
    }
    // Time for the thread to fill the ring and sleep on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The first block, read by the caller, and eight more into the ring.
  EXPECT_LE(input.reads_done.load(), 9);
}

}  // namespace
