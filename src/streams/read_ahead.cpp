// Reading that overlaps converting: a thread reads the next blocks of the
// score into buffers of their own while the converter works on the one it
// was handed, so that the copy into memory and the conversion run at once
// on two cores. The blocks go round a ring, in order; the thread waits while
// all are read and not yet handed back, so memory stays constant. A filter,
// where one is given, runs over each block on a third thread, between the
// two, in the same ring.
//
// Each hand-over is a counter of the blocks passed on, that the sides check
// without a lock; a side takes the lock only to sleep, or to wake the other
// one that sleeps. The reading thread, being faster than the converter,
// mostly finds the ring full: it then sleeps until part of it is free, not
// one block, so that the converter wakes it once a few blocks rather than
// once a block (a wake-up is a system call, and costs the converter time it
// would convert in).
//
// Where asked, a second converter takes every other block on a thread of
// its own, after the filter, and converts it ahead from the state that the
// block before it most likely leaves (score_converter.hpp): the converter
// then takes that text where the guess is right, and so converts half the
// score. The text of a block goes into a buffer that is used again only
// once the block is handed back.
#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "memory_block.hpp"
#include "score_converter.hpp"
#include "spin_pause.hpp"
#include "standard_streams.hpp"
#include "text_kernels.hpp"

namespace score2cs {
namespace {

// One hand-over of the ring: the blocks counted from the first that one
// side has passed on, and whether the side that waits for them sleeps.
struct hand_over {
  std::atomic<std::size_t> passed{0};
  std::atomic<bool> waiting{false};
  std::condition_variable woken;
};

// With a filter, each block of the ring keeps room before its bytes for the
// filter's headroom: a whole page where the blocks are large, so that each
// read asks for whole pages (stdio reads the part of a page at the end of a
// request through its own buffer: a second call, and a copy more).
constexpr std::size_t page_size = 4096;

class read_ahead_blocks final : public blocks_ahead {
 public:
  read_ahead_blocks(standard_input& input, std::size_t block_size, std::size_t count, bool at_once,
                    block_filter* filter, conversion_ahead converting)
      : input_(input),
        ring_(block_size * count, true),
        block_size_(block_size),
        headroom_(filter == nullptr              ? 0
                  : block_size >= 16 * page_size ? page_size
                                                 : block_filter::headroom),
        filter_(filter),
        slots_(count),
        refill_((count + 1) / 2),
        at_once_(at_once),
        converting_(converting),
        text_room_(converting != conversion_ahead::never ? 2 * block_size : 0),
        text_count_((count + 1) / 2),
        conversions_(converting != conversion_ahead::never ? count : 0),
        kernel_(best_text_kernel().run) {}
  ~read_ahead_blocks() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_.store(true);
    }
    done_.woken.notify_one();
    read_.woken.notify_one();
    filtered_.woken.notify_one();
    if (reader_.joinable()) reader_.join();
    if (filterer_.joinable()) filterer_.join();
    if (converter_.joinable()) converter_.join();
  }

  const unsigned char* next_block(std::size_t& count) override {
    for (;;) {
      if (ended_) {
        count = 0;
        return data(0);
      }
      current_ = nullptr;
      const slot taken = reader_.joinable() ? handed_over() : read_here();
      count = taken.count;
      ended_ = taken.last;
      // A block that the filter emptied is no end: on to the next.
      if (count != 0 || ended_) return taken.bytes;
    }
  }

  const block_conversion* conversion_of(const unsigned char* block) override {
    return current_ != nullptr && current_->taken != 0 && block == current_bytes_ ? current_
                                                                                  : nullptr;
  }

 private:
  struct slot {
    unsigned char* bytes;
    std::size_t count;
    bool last;  // the input ends after it
  };

  unsigned char* data(std::size_t index) {
    return reinterpret_cast<unsigned char*>(ring_.data()) + index * block_size_ + headroom_;
  }
  std::size_t capacity() const { return block_size_ - headroom_; }
  slot filtered(slot block) {
    if (filter_ != nullptr) block.bytes = filter_->filter(block.bytes, block.count);
    return block;
  }

  // Not reading ahead yet: this thread reads the next block itself (and
  // filters it). After the first, it starts the reading ahead of the rest
  // (with `at_once_`, or when that block comes back full): the thread
  // starts up while this one converts, rather than this one waiting for it
  // to start and read, and the filter's thread after this one has filtered
  // the first block, if the filter wants one.
  slot read_here() {
    const std::size_t index = handed_ % slots_.size();
    slot block{data(index), input_.read(data(index), capacity()), false};
    block.last = block.count == 0;
    ++handed_;
    const bool start = handed_ == 1 && !block.last && (at_once_ || block.count == capacity());
    if (start) {
      read_.passed.store(1);
      reader_ = started([this] { read_all(); });
    }
    block = filtered(block);
    if (start && reader_.joinable() && filter_ != nullptr && filter_->wants_a_thread()) {
      filtered_.passed.store(1);
      filterer_ = started([this] { filter_all(); });
    }
    if (start && reader_.joinable() && converting_ != conversion_ahead::never &&
        (converting_ == conversion_ahead::always || !filterer_.joinable())) {
      converted_.passed.store(1);
      last_byte_ = block.count != 0 ? block.bytes[block.count - 1] : -1;
      const bool filtered_there = filterer_.joinable();
      texts_.emplace(text_room_ * text_count_, true);
      converter_ = started([this, filtered_there] { convert_all(filtered_there); });
    }
    return block;
  }

  // Reading ahead: the block handed out last is free again, and the next
  // one comes from the filter's thread, or from the reading thread, which
  // this one filters itself where it runs no filter's thread.
  slot handed_over() {
    done_.passed.store(handed_);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (done_.waiting.load() && has_room(read_.passed.load(std::memory_order_relaxed), handed_))
      wake(done_.woken);
    const bool converted_there = converter_.joinable();
    const bool filtered_there = filterer_.joinable() || converted_there;
    hand_over& from = converted_there ? converted_ : filterer_.joinable() ? filtered_ : read_;
    if (from.passed.load(std::memory_order_acquire) <= handed_) wait_for(from, handed_);
    const std::size_t index = handed_++ % slots_.size();
    const slot block = slots_[index];
    if (converted_there) {
      current_ = &conversions_[index];
      current_bytes_ = block.bytes;
    }
    return filtered_there ? block : filtered(block);
  }

  static std::thread started(std::function<void()> run) {
    try {
      return std::thread(std::move(run));
    } catch (const std::system_error&) {
      // No thread to be had: the blocks are read (or filtered) as they are
      // asked for.
      return std::thread();
    }
  }
  // Whether the thread, having read `read` blocks, may go on: `refill_`
  // slots are free of the ring once `done` blocks are handed back.
  bool has_room(std::size_t read, std::size_t done) const {
    return read + refill_ <= done + slots_.size();
  }
  // Wakes the other side, which sleeps on `condition`. The lock, taken and
  // left, makes sure that it sleeps by now or else sees what changed.
  void wake(std::condition_variable& condition) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    condition.notify_one();
  }
  // Passes block `index` on through `to`, and wakes the side that sleeps
  // waiting for it.
  void pass(hand_over& to, std::size_t index) {
    to.passed.store(index + 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (to.waiting.load()) wake(to.woken);
  }
  // Waits until `from` has passed more than `index` blocks, or the ring
  // stops (false): a short spin, for a block that is on its way, and then
  // sleep until the side that passes them wakes this one.
  bool wait_for(hand_over& from, std::size_t index) {
    for (int i = 0; i < 2000; ++i) {
      spin_pause();
      if (from.passed.load(std::memory_order_acquire) > index) return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    from.waiting.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    from.woken.wait(lock, [&] { return stopping_.load() || from.passed.load() > index; });
    from.waiting.store(false);
    return !stopping_.load();
  }
  // The reading thread's loop: block `read` goes into the slot of block
  // read - count, once that one is handed back; the end (or a failure) is a
  // block of no bytes, the last. A full ring waits until `refill_` slots
  // are free.
  void read_all() {
    for (std::size_t read = read_.passed.load();; ++read) {
      if (stopping_.load(std::memory_order_relaxed)) return;
      if (read >= done_.passed.load() + slots_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.waiting.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        done_.woken.wait(
            lock, [this, read] { return stopping_.load() || has_room(read, done_.passed.load()); });
        done_.waiting.store(false);
        if (stopping_.load()) return;
      }
      const std::size_t index = read % slots_.size();
      const std::size_t count = input_.read(data(index), capacity());
      slots_[index] = {data(index), count, count == 0};
      pass(read_, read);
      if (count == 0) return;
    }
  }
  // The filter's thread's loop: each block once it is read, in order.
  void filter_all() {
    for (std::size_t index = filtered_.passed.load();; ++index) {
      if (read_.passed.load(std::memory_order_acquire) <= index && !wait_for(read_, index)) return;
      slot& block = slots_[index % slots_.size()];
      block = filtered(block);
      const bool last = block.last;
      pass(filtered_, index);
      if (last || stopping_.load(std::memory_order_relaxed)) return;
    }
  }

  // The second converter's loop: each block once it is read (and filtered,
  // here where no filter's thread runs), in order; every other one is
  // converted into a text buffer of its own from the state that the last
  // byte before it suggests: after a line break, at a line's start with the
  // separator held, as text leaves it; after a slash, whose follower the
  // converter reads across blocks, none.
  void convert_all(bool filtered_there) {
    const bool filters_here = filter_ != nullptr && !filtered_there;
    hand_over& from = filtered_there ? filtered_ : read_;
    for (std::size_t index = converted_.passed.load();; ++index) {
      if (from.passed.load(std::memory_order_acquire) <= index && !wait_for(from, index)) return;
      const std::size_t at = index % slots_.size();
      slot& block = slots_[at];
      if (filters_here) block = filtered(block);
      block_conversion& done = conversions_[at];
      done = block_conversion();
      if (index % 2 == 1 && block.count != 0 && last_byte_ >= 0 && last_byte_ != '/') {
        const bool after_break = last_byte_ == '\n' || last_byte_ == '\r';
        char* const text = texts_->data() + index / 2 % text_count_ * text_room_;
        done = convert_block_ahead(block.bytes, block.count, after_break, after_break, text,
                                   text_room_, kernel_);
      }
      if (block.count != 0) last_byte_ = block.bytes[block.count - 1];
      const bool last = block.last;
      pass(converted_, index);
      if (last || stopping_.load(std::memory_order_relaxed)) return;
    }
  }

  standard_input& input_;
  // The ring's blocks, in one mapping: one call to make their pages, and
  // one to give them back, which on a process of two threads costs a
  // round of the other processors' address caches, as each call does.
  // With a filter, each block's first bytes are its headroom.
  memory_block ring_;
  const std::size_t block_size_;
  const std::size_t headroom_;
  block_filter* const filter_;
  std::vector<slot> slots_;
  const std::size_t refill_;  // the free slots that wake a waiting thread
  const bool at_once_;
  std::thread reader_;
  std::thread filterer_;
  std::thread converter_;
  // The second converter's text buffers, one for every other slot, in one
  // mapping (a huge page, for blocks of 256 KiB: fresh small pages, each a
  // fault, cost more than the conversion), and its conversions: none where
  // it is not asked for. A block's text buffer is used again two turns of
  // the buffers on, once the block is handed back. The converter is handed
  // the current block's conversion.
  const conversion_ahead converting_;
  const std::size_t text_room_;
  const std::size_t text_count_;
  std::optional<memory_block> texts_;  // made when the thread starts
  std::vector<block_conversion> conversions_;
  const text_kernel kernel_;
  int last_byte_ = -1;  // the second converter's: the last byte before the block, -1 for none
  const block_conversion* current_ = nullptr;
  const unsigned char* current_bytes_ = nullptr;
  // Blocks counted from the first: read by the reading thread, filtered by
  // the filter's, passed on by the second converter, and handed back by the
  // converter (all before the one it has); `handed_` is the converter's
  // own, the blocks it was handed. The converter waits on the second
  // converter's where it runs, else on the filtered ones where a filter's
  // thread runs, else on the read ones; the second converter on the
  // filtered ones where a filter's thread runs, else on the read ones; the
  // reading thread on the handed back ones. Each has one side that waits.
  // Every access of the counters and of the flags that say who sleeps is
  // sequentially consistent but where said: a side that stores its counter
  // and then reads the other's flag, while the other stores its flag and
  // then reads the counter, cannot both miss. A full fence stands between
  // each such store and load as well, so that this holds whatever the
  // atomics are compiled or emulated to: under qemu-aarch64 on x86-64 both
  // sides were once found asleep, each waiting for the other, and an
  // emulated load-acquire passing an earlier store-release is the one way
  // this code lets that happen.
  hand_over read_;
  hand_over filtered_;
  hand_over converted_;
  hand_over done_;
  std::size_t handed_ = 0;
  bool ended_ = false;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // for sleeping and waking only
};

}  // namespace

unsigned processors_to_run_on() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

std::unique_ptr<blocks_ahead> read_ahead(standard_input& input, std::size_t block_size,
                                         std::size_t count, bool at_once, block_filter* filter,
                                         conversion_ahead converting) {
  // On one processor the threads would only take turns.
  if (processors_to_run_on() < 2) return nullptr;
  return std::make_unique<read_ahead_blocks>(input, block_size, count, at_once, filter, converting);
}

}  // namespace score2cs
