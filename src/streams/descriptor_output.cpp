#include "descriptor_output.hpp"

#include <cerrno>
#include <cstring>

#include "descriptor_input.hpp"

namespace score2cs {

bool descriptor_output::write(const char* bytes, std::size_t count) {
  if (count >= written_as_it_is) return flush() && write_all(bytes, count);
  if (count > (buffer_ != nullptr ? buffer_size : sizeof first_) - size_) {
    if (buffer_ == nullptr) {
      // Not make_unique, which would zero it: its pages are made as used.
      buffer_.reset(new char[buffer_size]);
      std::memcpy(buffer_.get(), first_, size_);
    } else if (!flush()) {
      return false;
    }
  }
  if (count != 0) std::memcpy(held() + size_, bytes, count);
  size_ += count;
  return true;
}

bool descriptor_output::flush() {
  const std::size_t size = size_;
  size_ = 0;
  return write_all(held(), size);
}

bool descriptor_output::close() {
  const bool flushed = flush();
  const int error_number = errno;
  errno = 0;
  const bool closed = ::close(descriptor_) == 0;
  if (!flushed) errno = error_number;
  return flushed && closed;
}

bool descriptor_output::write_all(const char* bytes, std::size_t count) const {
  while (count != 0) {
    const ssize_t written = ::write(descriptor_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EINTR || wait_if_would_block(descriptor_, true))) {
      continue;
    } else {
      if (written == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace score2cs
