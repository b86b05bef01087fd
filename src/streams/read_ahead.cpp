// Reading that overlaps converting: a thread reads the next blocks of the
// score into buffers of their own while the converter works on the one it
// was handed, so that the copy into memory and the conversion run at once
// on two cores. The blocks go round a ring, in order; the thread waits while
// all are read and not yet handed back, so memory stays constant.
//
// The hand-over is two counters, read and handed back, that each side checks
// without a lock; a side takes the lock only to sleep, or to wake the other
// one that sleeps. The thread, being faster than the converter, mostly finds
// the ring full: it then sleeps until part of it is free, not one block, so
// that the converter wakes it once a few blocks rather than once a block (a
// wake-up is a system call, and costs the converter time it would convert in).
#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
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

// A moment's wait in a loop that polls memory another core writes.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class read_ahead_blocks final : public block_source {
 public:
  read_ahead_blocks(standard_input& input, std::size_t block_size, std::size_t count, bool at_once)
      : input_(input),
        ring_(block_size * count, true),
        block_size_(block_size),
        counts_(count),
        refill_((count + 1) / 2),
        at_once_(at_once) {}
  ~read_ahead_blocks() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_.store(true);
    }
    has_room_.notify_one();
    thread_.join();
  }

  const unsigned char* next_block(std::size_t& count) override {
    if (!thread_.joinable()) {
      // Not started: this thread reads the first block itself, and then
      // starts the reading ahead of the rest (with `at_once_`, or when that
      // block comes back full). The thread starts up while this one
      // converts, rather than this one waiting for it to start and read.
      const std::size_t slot = handed_ % counts_.size();
      count = input_.read(data(slot), block_size_);
      ++handed_;
      if (handed_ == 1 && count != 0 && (at_once_ || count == block_size_)) {
        read_.store(1);
        start();
      }
      return data(slot);
    }
    // The block handed out last is free again.
    done_.store(handed_);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (reader_waits_.load() && has_room(read_.load(std::memory_order_relaxed), handed_))
      wake(has_room_);
    if (read_.load(std::memory_order_acquire) <= handed_) wait_for_block();
    const std::size_t slot = handed_++ % counts_.size();
    count = counts_[slot];
    return data(slot);
  }

 private:
  unsigned char* data(std::size_t slot) {
    return reinterpret_cast<unsigned char*>(ring_.data()) + slot * block_size_;
  }
  void start() {
    try {
      thread_ = std::thread([this] { read_all(); });
    } catch (const std::system_error&) {
      // No thread to be had: the blocks are read as they are asked for.
    }
  }
  // Whether the thread, having read `read` blocks, may go on: `refill_`
  // slots are free of the ring once `done` blocks are handed back.
  bool has_room(std::size_t read, std::size_t done) const {
    return read + refill_ <= done + counts_.size();
  }
  // Wakes the other side, which sleeps on `condition`. The lock, taken and
  // left, makes sure that it sleeps by now or else sees what changed.
  void wake(std::condition_variable& condition) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    condition.notify_one();
  }
  // The converter has all that is read: a short spin, for a block that is
  // on its way, and then sleep until the thread wakes it.
  void wait_for_block() {
    for (int i = 0; i < 2000; ++i) {
      spin_pause();
      if (read_.load(std::memory_order_acquire) > handed_) return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    converter_waits_.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    has_block_.wait(lock, [this] { return read_.load() > handed_; });
    converter_waits_.store(false);
  }
  // The thread's loop: block `read` goes into the slot of block
  // read - count, once that one is handed back; the end (or a failure) is a
  // block of no bytes, the last. A full ring waits until `refill_` slots
  // are free.
  void read_all() {
    for (std::size_t read = read_.load();; ++read) {
      if (stopping_.load(std::memory_order_relaxed)) return;
      if (read >= done_.load() + counts_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        reader_waits_.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        has_room_.wait(lock,
                       [this, read] { return stopping_.load() || has_room(read, done_.load()); });
        reader_waits_.store(false);
        if (stopping_.load()) return;
      }
      const std::size_t slot = read % counts_.size();
      const std::size_t count = input_.read(data(slot), block_size_);
      counts_[slot] = count;
      read_.store(read + 1);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (converter_waits_.load()) wake(has_block_);
      if (count == 0) return;
    }
  }

  standard_input& input_;
  // The ring's blocks, in one mapping: one call to make their pages, and
  // one to give them back, which on a process of two threads costs a
  // round of the other processors' address caches, as each call does.
  memory_block ring_;
  const std::size_t block_size_;
  std::vector<std::size_t> counts_;  // the bytes of each slot's block
  const std::size_t refill_;         // the free slots that wake a waiting thread
  const bool at_once_;
  std::thread thread_;
  // Blocks counted from the first: read by the thread, and handed back by
  // the converter (all before the one it has); `handed_` is the converter's
  // own, the blocks it was handed. Every access of the shared ones and of
  // the flags that say who sleeps is sequentially consistent but where said:
  // a side that stores its counter and then reads the other's flag, while
  // the other stores its flag and then reads the counter, cannot both miss.
  // A full fence stands between each such store and load as well, so that
  // this holds whatever the atomics are compiled or emulated to: under
  // qemu-aarch64 on x86-64 both sides were once found asleep, each waiting
  // for the other, and an emulated load-acquire passing an earlier
  // store-release is the one way this code lets that happen.
  std::atomic<std::size_t> read_{0};
  std::atomic<std::size_t> done_{0};
  std::size_t handed_ = 0;
  std::atomic<bool> reader_waits_{false};
  std::atomic<bool> converter_waits_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // for sleeping and waking only
  std::condition_variable has_room_;
  std::condition_variable has_block_;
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
