// Standard streams on POSIX systems: a terminal through stdio, with the limit
// of its lines in canonical mode; files and pipes by their descriptors; the
// arguments and file names as they come.
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "descriptor_input.hpp"
#include "descriptor_output.hpp"
#include "stdio_streams.hpp"

namespace score2cs {
namespace {

// The most bytes of one line that a terminal with these attributes keeps; 0
// where it is not in canonical mode, or its limit is unknown.
std::size_t terminal_line_limit(const termios& attributes) {
  if ((attributes.c_lflag & ICANON) == 0) return 0;  // no line editing, no limit
#if defined(__linux__)
  return 4095;  // the line discipline's 4096-byte buffer, less the line feed
#elif defined(MAX_CANON)
  return MAX_CANON - 1;
#else
  return 0;
#endif
}

// A terminal's input: stdio, whose lines the terminal keeps only up to its
// limit.
class terminal_input final : public stdio_input {
 public:
  explicit terminal_input(std::size_t limit) : limit_(limit) {}
  std::size_t line_limit() const override { return limit_; }

 private:
  std::size_t limit_;
};

}  // namespace

// Files and pipes are read byte for byte here either way, by their
// descriptor; a terminal keeps stdio, for its line discipline.
std::unique_ptr<standard_input> open_standard_input(bool /*exact*/) {
  termios attributes;
  if (tcgetattr(STDIN_FILENO, &attributes) == 0) {  // a terminal
    const std::size_t limit = terminal_line_limit(attributes);
    if (limit != 0) return std::make_unique<terminal_input>(limit);
    return std::make_unique<stdio_input>();
  }
  struct stat status;
  if (fstat(STDIN_FILENO, &status) != 0)
    return std::make_unique<descriptor_input>(STDIN_FILENO, false, nullptr, 0);
  // A regular file may be redirected at any offset.
  std::uint64_t at = 0;
  if (S_ISREG(status.st_mode)) {
    const off_t offset = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (offset > 0) at = static_cast<std::uint64_t>(offset);
  }
  return std::make_unique<descriptor_input>(STDIN_FILENO, false, &status, at);
}

bool open_standard_descriptors(const char*& stream) {
  struct standard_descriptor {
    int descriptor;
    const char* name;
    int null_device_mode;  // 0: none, a closed one fails
  };
  // In order: each open() takes the lowest closed descriptor, which is then
  // the one asked for (a closed standard output ends the run before
  // standard error is opened, which would take its place).
  static constexpr standard_descriptor descriptors[] = {
      {STDIN_FILENO, "standard input", O_WRONLY},
      {STDOUT_FILENO, "standard output", 0},
      {STDERR_FILENO, "standard error", O_WRONLY},
  };
  for (const standard_descriptor& standard : descriptors) {
    if (fcntl(standard.descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    stream = standard.name;
    if (standard.null_device_mode == 0) return false;  // errno: EBADF
    const int opened = ::open("/dev/null", standard.null_device_mode);
    if (opened != standard.descriptor) {
      if (opened >= 0) {
        ::close(opened);
        errno = EBADF;
      }
      return false;
    }
  }
  return true;
}

std::unique_ptr<standard_output> open_standard_output() {
  return std::make_unique<descriptor_output>(STDOUT_FILENO);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::FILE* open_file(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  struct stat status;
  if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

std::FILE* open_deletable_file(const std::string& path, const char* mode) {
  return open_file(path, mode);
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

bool wait_if_would_block(std::FILE* stream, bool writing) {
  return wait_if_would_block(fileno(stream), writing);
}

bool file_is_regular(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool regular_file_bytes_left(std::FILE* file, std::uint64_t& left) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t at = lseek(fileno(file), 0, SEEK_CUR);
  if (at < 0) return false;
  left = status.st_size > at ? static_cast<std::uint64_t>(status.st_size - at) : 0;
  return true;
}

bool files_are_same(std::FILE* one, std::FILE* other) {
  struct stat first, second;
  return fstat(fileno(one), &first) == 0 && fstat(fileno(other), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace score2cs
