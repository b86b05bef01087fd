// Standard input and score files on POSIX systems, read with read(2) on
// their descriptor straight into the caller's buffer: no stdio stream and no
// buffer of its own, so a small file costs its open, one fstat and the reads.
#ifndef SCORE2CS_DESCRIPTOR_INPUT_HPP
#define SCORE2CS_DESCRIPTOR_INPUT_HPP

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "standard_streams.hpp"

namespace score2cs {

// After a read or write of `descriptor` that failed: where errno says that it
// is non-blocking and has nothing to give or no room now (EAGAIN, as when a
// parent that shares the pipe made it so), waits until it can be read (or
// written, with `writing`) and returns true. False, errno kept, otherwise.
bool wait_if_would_block(int descriptor, bool writing);

// A descriptor read to its end. What it is (its kind, size, device and inode)
// comes from the one fstat taken when it was opened, or is unknown where that
// failed (a closed descriptor, whose reads then fail as they would). The
// size is for sizing buffers only: reads go on to the real end, whatever it
// said. After the end it reads nothing more.
class descriptor_input final : public standard_input {
 public:
  // `status` null: unknown. `at`: where a regular file's descriptor is.
  // `owned`: closed at the end.
  descriptor_input(int descriptor, bool owned, const struct stat* status, std::uint64_t at);
  ~descriptor_input() override;
  descriptor_input(const descriptor_input&) = delete;
  descriptor_input& operator=(const descriptor_input&) = delete;

  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool failed() const override { return failed_; }
  int errno_value() const override { return errno_value_; }
  // One more byte, discarded.
  void read_final_line() override;
  bool is_regular_file() const override { return regular_; }
  // Asks standard output's fstat, once.
  bool is_same_file_as_output() const override;
  bool bytes_left(std::uint64_t& left) const override;

 private:
  int descriptor_;
  bool owned_;
  bool known_;
  bool regular_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t at_;  // where the next read starts, in a regular file
  bool ended_ = false;
  bool failed_ = false;
  int errno_value_ = 0;
};

}  // namespace score2cs

#endif
