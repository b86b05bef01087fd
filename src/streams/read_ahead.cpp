// Reading that overlaps converting: a thread reads the next blocks of the
// score into buffers of their own while the converter works on the one it
// was handed, so that the copy into memory and the conversion run at once
// on two cores. The blocks go round a ring, in order; the thread waits while
// all are read and not yet handed back, so memory stays constant.
#if defined(__linux__)
#include <sched.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "memory_block.hpp"
#include "standard_streams.hpp"

namespace score2cs {
namespace {

class read_ahead_blocks final : public block_source {
 public:
  read_ahead_blocks(standard_input& input, std::size_t block_size, std::size_t count, bool at_once)
      : input_(input), counts_(count) {
    for (std::size_t i = 0; i < count; ++i)
      blocks_.emplace_back(block_size, true);
    if (at_once) start();
  }
  ~read_ahead_blocks() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  const unsigned char* next_block(std::size_t& count) override {
    if (!thread_.joinable()) {
      // Not started: this thread reads the first block, and a full one
      // starts the reading ahead of the rest.
      const std::size_t slot = handed_ % blocks_.size();
      count = input_.read(data(slot), blocks_[slot].size());
      ++handed_;
      if (count == blocks_[slot].size() && handed_ == 1) {
        read_ = 1;
        start();
      }
      return data(slot);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (handed_ != done_) {
      done_ = handed_;  // the block handed out last is free again
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return read_ > handed_; });
    const std::size_t slot = handed_++ % blocks_.size();
    count = counts_[slot];
    return data(slot);
  }

 private:
  unsigned char* data(std::size_t slot) {
    return reinterpret_cast<unsigned char*>(blocks_[slot].data());
  }
  void start() {
    try {
      thread_ = std::thread([this] { read_all(); });
    } catch (const std::system_error&) {
      // No thread to be had: the blocks are read as they are asked for.
    }
  }
  // The thread's loop: block `read_` goes into the slot of block
  // read_ - count, once that one is handed back; the end (or a failure) is a
  // block of no bytes, the last.
  void read_all() {
    for (;;) {
      std::size_t slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || read_ < done_ + blocks_.size(); });
        if (stopping_) return;
        slot = read_ % blocks_.size();
      }
      const std::size_t count = input_.read(data(slot), blocks_[slot].size());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[slot] = count;
        ++read_;
      }
      changed_.notify_all();
      if (count == 0) return;
    }
  }

  standard_input& input_;
  std::vector<memory_block> blocks_;
  std::vector<std::size_t> counts_;  // the bytes of each slot's block
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Blocks counted from the first: read by the thread, handed to the
  // converter, and handed back (all before the one last handed out).
  std::size_t read_ = 0;
  std::size_t handed_ = 0;
  std::size_t done_ = 0;
  bool stopping_ = false;
};

// The processors this process may run on: those of its affinity mask on
// Linux (taskset, a container's share), else all that are online.
unsigned processors_to_run_on() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace

std::unique_ptr<block_source> read_ahead(standard_input& input, std::size_t block_size,
                                         std::size_t count, bool at_once) {
  // On one processor the two threads would only take turns.
  if (processors_to_run_on() < 2) return nullptr;
  return std::make_unique<read_ahead_blocks>(input, block_size, count, at_once);
}

}  // namespace score2cs
