// A thread that takes side_work's pieces. Each hand-over is a counter that
// the two sides poll without a lock for a moment (a piece follows the last
// within microseconds while a score streams), and a side takes the lock
// only to sleep, or to wake the other that sleeps: as in the ring that
// reads ahead, each counter's store and the other side's flag are
// sequentially consistent, with a full fence between, so that the two
// cannot both miss.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "spin_pause.hpp"
#include "standard_streams.hpp"

namespace score2cs {
namespace {

// How long a side polls before it sleeps. Pieces come every few tens of
// microseconds while a score streams, and a sleeping thread's wake-up costs
// more than that on a virtual machine (a system call here, and the other
// processor's own start there): so it polls longer than a piece takes.
constexpr std::chrono::microseconds patience(500);

class side_thread final : public side_work {
 public:
  side_thread() = default;
  ~side_thread() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_.store(true);
    }
    posted_woken_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // False where no thread is to be had.
  bool started() {
    try {
      thread_ = std::thread([this] { serve(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void start(void (*work)(void*), void* context) override {
    work_ = work;
    context_ = context;
    posted_.store(posted_.load(std::memory_order_relaxed) + 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (server_sleeps_.load()) wake(posted_woken_);
  }

  void finish() override {
    const unsigned piece = posted_.load(std::memory_order_relaxed);
    wait_until(done_, piece, owner_sleeps_, done_woken_);
  }

 private:
  void serve() {
    for (unsigned served = 0;;) {
      if (!wait_until(posted_, served + 1, server_sleeps_, posted_woken_)) return;
      work_(context_);
      done_.store(++served);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (owner_sleeps_.load()) wake(done_woken_);
    }
  }
  // Waits until `counter` reaches `value` (true), or the thread stops.
  bool wait_until(const std::atomic<unsigned>& counter, unsigned value, std::atomic<bool>& sleeps,
                  std::condition_variable& woken) {
    const auto until = std::chrono::steady_clock::now() + patience;
    do {
      for (int i = 0; i < 64; ++i) {
        if (counter.load(std::memory_order_acquire) == value) return true;
        spin_pause();
      }
    } while (!stopping_.load(std::memory_order_relaxed) &&
             std::chrono::steady_clock::now() < until);
    std::unique_lock<std::mutex> lock(mutex_);
    sleeps.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    woken.wait(lock, [&] { return stopping_.load() || counter.load() == value; });
    sleeps.store(false);
    return counter.load() == value;
  }
  // The lock, taken and left, makes sure that the other side sleeps by now
  // or else sees what changed.
  void wake(std::condition_variable& woken) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    woken.notify_one();
  }

  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  std::atomic<unsigned> posted_{0};  // pieces started
  std::atomic<unsigned> done_{0};    // pieces done
  std::atomic<bool> server_sleeps_{false};
  std::atomic<bool> owner_sleeps_{false};
  std::atomic<bool> stopping_{false};
  std::condition_variable posted_woken_;
  std::condition_variable done_woken_;
  std::mutex mutex_;  // for sleeping and waking only
  std::thread thread_;
};

}  // namespace

std::unique_ptr<side_work> start_side_thread() {
  auto side = std::make_unique<side_thread>();
  if (!side->started()) return nullptr;
  return side;
}

}  // namespace score2cs
