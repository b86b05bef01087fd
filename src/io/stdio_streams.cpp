#include "stdio_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "interrupt_cleanup.hpp"

namespace score2cs {

stdio_input::~stdio_input() {
  if (owned_) std::fclose(file_);
}

std::size_t stdio_input::read(unsigned char* buffer, std::size_t capacity) {
  if (ended_) return 0;
  std::size_t count = 0;
  for (;;) {
    errno = 0;
    count += std::fread(buffer + count, 1, capacity - count, file_);
    // fread comes back short only at end of file or on an error. A
    // non-blocking pipe's "nothing yet" is no error: what came goes out, or
    // the read waits for more.
    if (count == capacity || !std::ferror(file_)) break;
    const int error_number = errno;
    std::clearerr(file_);
    errno = error_number;
    if (!wait_if_would_block(file_, false)) {
      failed_ = true;
      errno_value_ = errno;
      break;
    }
    if (count != 0) return count;
  }
  if (count < capacity) ended_ = true;
  return count;
}

void stdio_input::read_final_line() {
  std::clearerr(file_);
  (void)std::getc(file_);
}

bool stdio_output::write(const char* bytes, std::size_t count) {
  errno = 0;
  return std::fwrite(bytes, 1, count, file_) == count;
}

bool stdio_output::flush() {
  errno = 0;
  return std::fflush(file_) == 0;
}

bool stdio_output::close() {
  errno = 0;
  return std::fclose(file_) == 0;
}

#if defined(_WIN32)
// POSIX systems read score files by their descriptor (descriptor_input.cpp).
std::unique_ptr<standard_input> open_score_file(const std::string& path, bool exact) {
  std::FILE* file = open_file(path, exact ? "rb" : "r");
  if (file == nullptr) return nullptr;
  return std::make_unique<stdio_input>(file, true);
}
#endif

namespace {

// A name part that two runs writing beside one file at once do not share.
std::string unique_suffix() {
  static std::mt19937_64 generator(
      (static_cast<std::uint64_t>(std::random_device()()) << 32) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  static constexpr char hex[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string suffix;
  for (int i = 0; i < 16; ++i, value >>= 4)
    suffix += hex[value & 0xF];
  return suffix;
}

}  // namespace

replacing_output::~replacing_output() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  remove_file(temporary_);
  forget_on_interrupt();
}

bool replacing_output::open(const std::string& path) {
  path_ = path;
  temporary_ = path + ".score2cs-" + unique_suffix() + ".tmp";
  // Before the file is made, so that no interrupt comes between.
  remove_on_interrupt(temporary_);
  errno = 0;
  file_ = open_deletable_file(temporary_, "wb");
  if (file_ == nullptr) forget_on_interrupt();
  return file_ != nullptr;
}

bool replacing_output::close() {
  errno = 0;
  bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed && replace_file(temporary_, path_)) {
    forget_on_interrupt();
    return true;
  }
  int error_number = errno;
  remove_file(temporary_);
  forget_on_interrupt();
  errno = error_number;
  return false;
}

updating_output::updating_output(const std::string& path) : path_(path) {
  // No file, or none that can be read: the text is written.
  old_ = open_deletable_file(path, "rb");
  differs_ = old_ == nullptr;
}

updating_output::~updating_output() {
  if (old_ != nullptr) std::fclose(old_);
}

bool updating_output::write(const char* bytes, std::size_t count) {
  if (!differs_) {
    if (!block_) block_.reset(new char[block_size]);
    std::size_t compared = 0;
    while (compared < count) {
      const std::size_t part = std::min(count - compared, block_size);
      if (std::fread(block_.get(), 1, part, old_) != part ||
          std::memcmp(block_.get(), bytes + compared, part) != 0)
        break;
      compared += part;
    }
    if (compared == count) {
      same_ += count;
      return true;
    }
    differs_ = true;
  }
  if (!opened_ && !open_new()) return false;
  return new_.write(bytes, count);
}

// The text differs from the file after `same_` bytes: the new file is made,
// and given those bytes of the old one.
bool updating_output::open_new() {
  opened_ = true;
  if (!new_.open(path_)) return false;
  if (old_ == nullptr) return true;
  bool copied = std::fseek(old_, 0, SEEK_SET) == 0;
  for (std::uint64_t left = same_; copied && left != 0;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, block_size));
    copied = std::fread(block_.get(), 1, part, old_) == part && new_.write(block_.get(), part);
    left -= part;
  }
  // Closed before the new file takes its place, as Windows needs.
  std::fclose(old_);
  old_ = nullptr;
  if (!copied && errno == 0) errno = EIO;
  return copied;
}

bool updating_output::close() {
  if (!differs_) {
    // The same text, unless the file goes on after it.
    if (std::fgetc(old_) == EOF && !std::ferror(old_)) return true;
    differs_ = true;
  }
  if (!opened_ && !open_new()) return false;
  return new_.close();
}

}  // namespace score2cs
