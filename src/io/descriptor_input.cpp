#include "descriptor_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace score2cs {

bool wait_if_would_block(int descriptor, bool writing) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd waited{descriptor, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
  while (poll(&waited, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

descriptor_input::descriptor_input(int descriptor, bool owned, const struct stat* status,
                                   std::uint64_t at)
    : descriptor_(descriptor),
      owned_(owned),
      known_(status != nullptr),
      regular_(status != nullptr && S_ISREG(status->st_mode)),
      at_(at) {
  if (status == nullptr) return;
  device_ = status->st_dev;
  inode_ = status->st_ino;
  if (regular_ && status->st_size > 0) size_ = static_cast<std::uint64_t>(status->st_size);
}

descriptor_input::~descriptor_input() {
  if (owned_) ::close(descriptor_);
}

std::size_t descriptor_input::read(unsigned char* buffer, std::size_t capacity) {
  if (ended_) return 0;
  // Far below what one read(2) may be asked for.
  constexpr std::size_t most_at_once = std::size_t{1} << 30;
  std::size_t count = 0;
  while (count < capacity) {
    const ssize_t got =
        ::read(descriptor_, buffer + count, std::min(capacity - count, most_at_once));
    if (got > 0) {
      count += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // The end; where it was asked for in the rest of the caller's buffer,
      // no page of it was touched.
      ended_ = true;
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (wait_if_would_block(descriptor_, false)) {
      // A non-blocking pipe's "nothing yet": what came goes out, or the read
      // waits for more.
      if (count != 0) break;
    } else {
      failed_ = true;
      errno_value_ = errno;
      ended_ = true;
      break;
    }
  }
  at_ += count;
  return count;
}

void descriptor_input::read_final_line() {
  unsigned char byte;
  while (::read(descriptor_, &byte, 1) < 0 && errno == EINTR) {
  }
}

bool descriptor_input::is_same_file_as_output() const {
  struct stat output;
  return known_ && fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == device_ &&
         output.st_ino == inode_;
}

bool descriptor_input::bytes_left(std::uint64_t& left) const {
  if (!regular_) return false;
  left = size_ > at_ ? size_ - at_ : 0;
  return true;
}

// Opened at the file's start. A folder is refused as open_file() refuses it.
std::unique_ptr<standard_input> open_score_file(const std::string& path, bool /*exact*/) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return nullptr;
  struct stat status;
  const bool known = fstat(descriptor, &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    errno = EISDIR;
    return nullptr;
  }
  return std::make_unique<descriptor_input>(descriptor, true, known ? &status : nullptr, 0);
}

}  // namespace score2cs
