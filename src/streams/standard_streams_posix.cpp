// Standard streams on POSIX systems: stdio, and for a terminal in canonical
// mode a watch on its line limit; arguments and file names as they come.
#include <limits.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "line_limit.hpp"
#include "stdio_streams.hpp"

namespace score2cs {
namespace {

// The most bytes of one line that a terminal in canonical mode keeps on
// standard input; 0 where there is no such terminal, or its limit is unknown.
std::size_t terminal_line_limit() {
  termios attributes;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &attributes) != 0) return 0;
  if ((attributes.c_lflag & ICANON) == 0) return 0;  // no line editing, no limit
#if defined(__linux__)
  return 4095;  // the line discipline's 4096-byte buffer, less the line feed
#elif defined(MAX_CANON)
  return MAX_CANON - 1;
#else
  return 0;
#endif
}

// A terminal's input: stdio, with every byte's line measured on the way.
class terminal_input final : public stdio_input {
 public:
  explicit terminal_input(std::size_t limit) : watch_(limit) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    std::size_t count = stdio_input::read(buffer, capacity);
    watch_.take(buffer, count);
    return count;
  }
  std::size_t first_full_line() const override { return watch_.first_full_line(); }
  std::size_t line_limit() const override { return watch_.limit(); }

 private:
  line_limit_watch watch_;
};

}  // namespace

// Files and pipes are read byte for byte here either way.
std::unique_ptr<standard_input> open_standard_input(bool /*exact*/) {
  std::size_t limit = terminal_line_limit();
  if (limit != 0) return std::make_unique<terminal_input>(limit);
  return std::make_unique<stdio_input>();
}

std::unique_ptr<standard_output> open_standard_output() {
  return std::make_unique<stdio_output>();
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

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

bool file_is_regular(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

bool files_are_same(std::FILE* one, std::FILE* other) {
  struct stat first, second;
  return fstat(fileno(one), &first) == 0 && fstat(fileno(other), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace score2cs
