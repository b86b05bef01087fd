// A moment's wait in a loop that polls memory another core writes.
#ifndef SCORE2CS_SPIN_PAUSE_HPP
#define SCORE2CS_SPIN_PAUSE_HPP

namespace score2cs {

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace score2cs

#endif
