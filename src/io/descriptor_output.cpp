/*
 * Gathers small pieces in a buffer and sends large ones straight on, after what is held. Both ways
 * end in write_all(), which repeats partial writes until the bytes are out or an error stops it.
 */
#include "descriptor_output.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "descriptor_input.hpp"

namespace score2cs {

bool descriptor_output::write(const char* bytes, std::size_t count) {
  if (count >= written_as_it_is) return flush() && write_all(bytes, count);
  if (count > capacity_ - size_) {
    // A piece here is under 4096 bytes, so the new buffer has room: with 4000 held, 200 more
    // exceed the 96 left, and it grows to 65536.
    if (capacity_ < buffer_size) {
      // A page first, then the whole buffer; not make_unique, which would
      // zero it: its pages are made as used.
      const std::size_t capacity = capacity_ == 0 ? written_as_it_is : buffer_size;
      std::unique_ptr<char[]> buffer(new char[capacity]);
      if (size_ != 0) std::memcpy(buffer.get(), buffer_.get(), size_);
      buffer_ = std::move(buffer);
      capacity_ = capacity;
    } else if (!flush()) {
      return false;
    }
  }
  if (count != 0) std::memcpy(buffer_.get() + size_, bytes, count);
  size_ += count;
  return true;
}

bool descriptor_output::flush() {
  const std::size_t size = size_;
  // Cleared before the write, so after a failed flush close() does not send the same bytes again.
  size_ = 0;
  return write_all(buffer_.get(), size);
}

bool descriptor_output::close() {
  const bool flushed = flush();
  // Kept because ::close() may overwrite the flush's error, which takes precedence.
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
      // A zero return sets no errno, so the caller would see a stale one.
      if (written == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace score2cs
