// Work that another thread may take, one piece at a time, while the thread
// that hands it over does its own part: the converter's library starts no
// thread itself, and is given this where one runs.
#ifndef SCORE2CS_SIDE_WORK_HPP
#define SCORE2CS_SIDE_WORK_HPP

namespace score2cs {

class side_work {
 public:
  virtual ~side_work() = default;
  // Runs `work(context)` there, returning at once; everything this thread
  // wrote before is seen there.
  virtual void start(void (*work)(void*), void* context) = 0;
  // Waits until the piece started last is done; everything it wrote is
  // seen here after.
  virtual void finish() = 0;
};

}  // namespace score2cs

#endif
