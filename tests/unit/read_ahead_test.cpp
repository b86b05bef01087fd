#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "comment_removal.hpp"
#include "score_converter.hpp"
#include "standard_streams.hpp"

namespace {

using score2cs::block_source;
using score2cs::conversion_ahead;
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
    // With a second converter too, which passes on every block in order.
    for (const conversion_ahead converting : {conversion_ahead::never, conversion_ahead::always}) {
      SCOPED_TRACE(std::string(c.name) +
                   (converting == conversion_ahead::always ? ", converting" : ""));
      pattern_input input(c.size, c.piece, c.read_delay);
      std::unique_ptr<block_source> blocks =
          score2cs::read_ahead(input, c.block, c.slots, true, nullptr, converting);
      if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
      EXPECT_EQ(check_all(*blocks, c.convert_pause), c.size);
      EXPECT_TRUE(input.read_elsewhere);
    }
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
  // thread, asleep on a full ring, ends, having read no more than the ring;
  // and so does a second converter, done with the ring's blocks.
  for (const conversion_ahead converting : {conversion_ahead::never, conversion_ahead::always}) {
    pattern_input input(std::size_t{1} << 30, 0, std::chrono::microseconds(0));
    {
      std::unique_ptr<block_source> blocks =
          score2cs::read_ahead(input, 4096, 8, true, nullptr, converting);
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
}

// A filter that knows nothing of scores: it drops the bytes of every other
// run of `run` bytes (so that whole blocks come out empty), and holds back
// a few of each block's last bytes, a different number each time, to put
// them in front of the next block's or hand them out at the end. Each call
// waits `delay` first. It notes whether it ran on a thread of its own.
class dropping_filter final : public score2cs::block_filter {
 public:
  dropping_filter(std::size_t run, std::chrono::microseconds delay, bool wants_a_thread = true)
      : run_(run), delay_(delay), wants_a_thread_(wants_a_thread) {}
  bool wants_a_thread() override { return wants_a_thread_; }
  unsigned char* filter(unsigned char* bytes, std::size_t& count) override {
    if (std::this_thread::get_id() != maker_) filtered_elsewhere = true;
    if (delay_.count() != 0) std::this_thread::sleep_for(delay_);
    unsigned char* const begin = bytes - held_count_;
    std::copy(held_, held_ + held_count_, begin);
    const std::size_t all = held_count_ + count;
    held_count_ = count == 0 ? 0 : std::min(all, 1 + calls_++ % headroom);
    const std::size_t passed = all - held_count_;
    std::copy(begin + passed, begin + all, held_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < passed; ++i) {
      if (!dropped(offset_ + i, run_)) begin[kept++] = begin[i];
    }
    offset_ += passed;
    count = kept;
    return begin;
  }

  static bool dropped(std::size_t offset, std::size_t run) { return offset / run % 2 == 1; }

  std::atomic<bool> filtered_elsewhere{false};

 private:
  std::size_t run_;
  std::chrono::microseconds delay_;
  bool wants_a_thread_;
  unsigned char held_[headroom];
  std::size_t held_count_ = 0;
  std::size_t calls_ = 0;
  std::size_t offset_ = 0;
  std::thread::id maker_ = std::this_thread::get_id();
};

// The bytes of `blocks`, checked against the `size` bytes of the pattern
// less what the filter drops, in order.
void check_filtered(block_source& blocks, std::size_t size, std::size_t run,
                    std::chrono::microseconds pause) {
  std::size_t offset = 0;
  for (;;) {
    std::size_t count = 0;
    const unsigned char* block = blocks.next_block(count);
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i, ++offset) {
      while (dropping_filter::dropped(offset, run))
        ++offset;
      if (block[i] != pattern_input::byte_at(offset)) {
        ADD_FAILURE() << "byte " << offset << " is wrong";
        return;
      }
    }
    if (pause.count() != 0) std::this_thread::sleep_for(pause);
  }
  // Past the last byte kept, only dropped ones.
  for (; offset < size; ++offset) {
    if (!dropping_filter::dropped(offset, run)) {
      ADD_FAILURE() << "byte " << offset << " is missing";
      return;
    }
  }
}

TEST(ReadAhead, PassesEveryBlockThroughAFilterInOrderWhicheverSideWaits) {
  using std::chrono::microseconds;
  struct case_t {
    const char* name;
    std::size_t size, block, slots, piece, run;
    microseconds read_delay, filter_delay, convert_pause;
  };
  const case_t cases[] = {
      {"all fast", 3'000'017, 4096, 8, 0, 777, microseconds(0), microseconds(0), microseconds(0)},
      {"converter slow", 200'003, 4096, 8, 0, 777, microseconds(0), microseconds(0),
       microseconds(300)},
      {"filter slow", 200'003, 4096, 8, 0, 777, microseconds(0), microseconds(300),
       microseconds(0)},
      {"reader slow", 100'001, 4096, 8, 0, 777, microseconds(300), microseconds(0),
       microseconds(0)},
      // Runs longer than a block: many blocks come out of the filter empty,
      // and none of them may end the input.
      {"emptied blocks", 1'000'000, 4096, 8, 0, 20'000, microseconds(0), microseconds(0),
       microseconds(0)},
      {"emptied blocks, filter slow", 300'000, 4096, 4, 0, 20'000, microseconds(0),
       microseconds(100), microseconds(0)},
      {"short reads", 500'000, 65536, 4, 1000, 777, microseconds(0), microseconds(0),
       microseconds(0)},
      {"one slot", 100'000, 4096, 1, 0, 777, microseconds(0), microseconds(0), microseconds(0)},
      {"two slots", 100'000, 4096, 2, 0, 777, microseconds(0), microseconds(50), microseconds(50)},
      // The input ends with a dropped run: the last block comes out empty.
      {"ends dropped", 100'000, 4096, 8, 0, 99'000, microseconds(0), microseconds(0),
       microseconds(0)},
  };
  for (const case_t& c : cases) {
    // With a second converter after the filter too, and one that filters
    // for a filter that wants no thread of its own.
    for (const conversion_ahead converting : {conversion_ahead::never, conversion_ahead::always}) {
      for (const bool wants_a_thread : {true, false}) {
        if (!wants_a_thread && converting == conversion_ahead::never) continue;
        SCOPED_TRACE(std::string(c.name) +
                     (converting == conversion_ahead::always ? ", converting" : "") +
                     (wants_a_thread ? "" : ", filtered there"));
        pattern_input input(c.size, c.piece, c.read_delay);
        dropping_filter filter(c.run, c.filter_delay, wants_a_thread);
        std::unique_ptr<block_source> blocks =
            score2cs::read_ahead(input, c.block, c.slots, true, &filter, converting);
        if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
        check_filtered(*blocks, c.size, c.run, c.convert_pause);
        EXPECT_TRUE(input.read_elsewhere);
        EXPECT_TRUE(filter.filtered_elsewhere);
      }
    }
  }
}

TEST(ReadAhead, FiltersOnTheCallersThreadWhatItReadsThere) {
  // A first block that is not full is all there is, filtered and ended on
  // the caller's thread; and so is no input at all.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}}) {
    pattern_input input(size, 0, std::chrono::microseconds(0));
    dropping_filter filter(100, std::chrono::microseconds(0));
    std::unique_ptr<block_source> blocks = score2cs::read_ahead(input, 4096, 8, false, &filter);
    if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
    check_filtered(*blocks, size, 100, std::chrono::microseconds(0));
    EXPECT_FALSE(input.read_elsewhere);
    EXPECT_FALSE(filter.filtered_elsewhere);
  }
}

TEST(ReadAhead, FiltersOnTheCallersThreadForAFilterThatWantsNoThread) {
  pattern_input input(1'000'000, 0, std::chrono::microseconds(0));
  dropping_filter filter(20'000, std::chrono::microseconds(0), false);
  std::unique_ptr<block_source> blocks = score2cs::read_ahead(input, 4096, 8, true, &filter);
  if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
  check_filtered(*blocks, 1'000'000, 20'000, std::chrono::microseconds(0));
  EXPECT_TRUE(input.read_elsewhere);
  EXPECT_FALSE(filter.filtered_elsewhere);
}

TEST(ReadAhead, StopsWithAFilterWhenLeftEarly) {
  // The converter stops after two blocks, while the filter is at work or
  // asleep and the ring full: every thread ends, a second converter's too,
  // asleep waiting for the filter.
  for (const int filter_delay : {0, 2000, 50000}) {
    pattern_input input(std::size_t{1} << 30, 0, std::chrono::microseconds(0));
    dropping_filter filter(777, std::chrono::microseconds(filter_delay));
    {
      std::unique_ptr<block_source> blocks = score2cs::read_ahead(
          input, 4096, 8, true, &filter,
          filter_delay == 0 ? conversion_ahead::never : conversion_ahead::always);
      if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
      for (int i = 0; i < 2; ++i) {
        std::size_t count = 0;
        blocks->next_block(count);
        ASSERT_NE(count, 0u);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LE(input.reads_done.load(), 9);
  }
}

// A score held in memory, read as a file is.
class score_input final : public standard_input {
 public:
  score_input(const std::string& score, std::chrono::microseconds delay)
      : source_(score), delay_(delay) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    if (delay_.count() != 0) std::this_thread::sleep_for(delay_);
    return source_.read(buffer, capacity);
  }
  bool failed() const override { return false; }
  int errno_value() const override { return 0; }
  void read_final_line() override {}

 private:
  score2cs::string_source source_;
  std::chrono::microseconds delay_;
};

// The comment removal as a filter, on a thread of its own or not.
class removal_filter final : public score2cs::block_filter {
 public:
  explicit removal_filter(bool wants_a_thread) : wants_a_thread_(wants_a_thread) {}
  unsigned char* filter(unsigned char* bytes, std::size_t& count) override {
    return remover_.remove(bytes, count);
  }
  bool wants_a_thread() override { return wants_a_thread_; }

 private:
  bool wants_a_thread_;
  score2cs::comment_remover remover_;
};

// Counts the conversions ahead that the converter is handed.
class counted final : public score2cs::conversions_ahead {
 public:
  explicit counted(score2cs::conversions_ahead& ahead) : ahead_(ahead) {}
  const score2cs::block_conversion* conversion_of(const unsigned char* block) override {
    const score2cs::block_conversion* done = ahead_.conversion_of(block);
    handed += done != nullptr;
    return done;
  }
  int handed = 0;

 private:
  score2cs::conversions_ahead& ahead_;
};

TEST(ReadAhead, ConvertsAheadToTheTextOfTheWhole) {
  // Lines, quotes and comments of every kind across the blocks' edges, and
  // a comment longer than a block; converted by the caller alone, with the
  // blocks converted ahead beside it, after the removal on a thread of its
  // own or on the second converter's, whichever side waits.
  std::string score;
  for (int i = 0; score.size() < 300'000; ++i) {
    score += "voice \"lead\" c4 /* a\n note */ d4 // end\r\n\n\"x\"/y";
    score += i % 7 == 0 ? "\n" : i % 5 == 0 ? "/" : "\r\n";
    if (i % 97 == 0) score += "/*" + std::string(9000, '*') + "*/\n";
  }
  const std::string expected = score2cs::convert_score(score);
  using std::chrono::microseconds;
  struct case_t {
    const char* name;
    int removal;  // 0: none; 1: on its own thread; 2: on the second converter's
    std::size_t block, slots;
    microseconds read_delay;
  };
  const case_t cases[] = {
      {"no removal", 0, 4096, 8, microseconds(0)},
      {"no removal, reader slow", 0, 4096, 8, microseconds(200)},
      {"one slot", 0, 4096, 1, microseconds(0)},
      {"three slots", 0, 4096, 3, microseconds(0)},
      {"removal", 1, 4096, 8, microseconds(0)},
      {"removal on the second converter", 2, 4096, 8, microseconds(0)},
      {"removal, large blocks", 2, 65536, 4, microseconds(0)},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    score_input input(score, c.read_delay);
    removal_filter filter(c.removal == 1);
    std::unique_ptr<score2cs::blocks_ahead> blocks =
        score2cs::read_ahead(input, c.block, c.slots, true, c.removal == 0 ? nullptr : &filter,
                             conversion_ahead::always);
    if (blocks == nullptr) GTEST_SKIP() << "no reading ahead here";
    score2cs::byte_reader reader(*blocks);
    counted ahead(*blocks);
    score2cs::score_buffer text;
    score2cs::convert_score(reader, text, &ahead);
    EXPECT_EQ(text.to_string(), expected);
    EXPECT_GT(ahead.handed, 0);
  }
}

}  // namespace
