// Standard input and output through stdio: for files and pipes on Windows
// (in text mode, as the C runtime sets them up), for a terminal on POSIX
// systems (which read files and pipes by their descriptor), and the files
// that the command line names and writes.
#ifndef SCORE2CS_STDIO_STREAMS_HPP
#define SCORE2CS_STDIO_STREAMS_HPP

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "standard_streams.hpp"

namespace score2cs {

// Each platform's files, named in UTF-8. open_file() refuses a folder, with
// errno set to EISDIR; the others return false on failure, with errno set.
std::FILE* open_file(const std::string& path, const char* mode);
// The same, "rb" or "wb", opened so that the file may be renamed, replaced
// or deleted while it is open, as POSIX systems always allow and Windows
// only when asked.
std::FILE* open_deletable_file(const std::string& path, const char* mode);
bool replace_file(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// After a read or write of `stream` that failed: where errno says that its
// descriptor is non-blocking and has nothing to give or no room now (EAGAIN,
// as when a parent that shares the pipe made it so), waits until it can be
// read (or written, with `writing`) and returns true. False, errno kept, for
// any other error, and where the platform has no such descriptors.
bool wait_if_would_block(std::FILE* stream, bool writing);
// What a stream is: a regular file, and the same file as another stream;
// how many bytes of a regular file are left after the position of its
// descriptor (false for anything else).
bool file_is_regular(std::FILE* file);
bool files_are_same(std::FILE* one, std::FILE* other);
bool regular_file_bytes_left(std::FILE* file, std::uint64_t& left);

// A stdio stream read to its end: stdin, or a score file that it owns and
// closes. After the end it reads nothing more, so a terminal is not asked
// twice for the end of the score.
class stdio_input : public standard_input {
 public:
  explicit stdio_input(std::FILE* file = stdin, bool owned = false) : file_(file), owned_(owned) {}
  ~stdio_input() override;
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool failed() const override { return failed_; }
  int errno_value() const override { return errno_value_; }
  // One more character; the end of file seen before must not answer for it.
  void read_final_line() override;
  bool is_regular_file() const override { return file_is_regular(file_); }
  bool is_same_file_as_output() const override { return files_are_same(file_, stdout); }
  bool bytes_left(std::uint64_t& left) const override {
    return regular_file_bytes_left(file_, left);
  }

 private:
  std::FILE* file_;
  bool owned_;
  bool ended_ = false;
  bool failed_ = false;
  int errno_value_ = 0;
};

// Output to a stdio stream: stdout, or a file.
class stdio_output : public standard_output {
 public:
  explicit stdio_output(std::FILE* file = stdout) : file_(file) {}
  bool write(const char* bytes, std::size_t count) override;
  bool flush() override;
  bool close() override;

 protected:
  std::FILE* file_;
};

// A file written under a name of its own beside `path`, which close() then
// puts in place of `path`: a reader never sees it half written, and a failed
// run, or one ended by an interrupt (interrupt_cleanup.hpp), leaves what was
// there before and no file of its own.
class replacing_output final : public stdio_output {
 public:
  replacing_output() : stdio_output(nullptr) {}
  ~replacing_output() override;
  // False, with errno set, when the file cannot be made.
  bool open(const std::string& path);
  bool close() override;

 private:
  std::string path_, temporary_;
};

// Text for the file at `path` that is written only where it differs from
// what the file holds: it is compared with the file as it comes, and where
// it first differs, a replacing_output takes the part that was the same and
// the rest. A file that holds the text already is neither written nor
// touched, its time included, so a build compiles nothing for it; the text
// is never held whole.
class updating_output {
 public:
  explicit updating_output(const std::string& path);
  ~updating_output();
  updating_output(const updating_output&) = delete;
  updating_output& operator=(const updating_output&) = delete;
  // Each returns false on failure, with errno set.
  bool write(const char* bytes, std::size_t count);
  // At the text's end: the file is put in place where it differs.
  bool close();

 private:
  bool open_new();

  static constexpr std::size_t block_size = std::size_t{1} << 16;
  std::string path_;
  std::FILE* old_ = nullptr;       // the file as it was, while the text is the same
  std::uint64_t same_ = 0;         // bytes that were the same
  std::unique_ptr<char[]> block_;  // the old file's bytes, compared or copied
  bool differs_ = false, opened_ = false;
  replacing_output new_;
};

}  // namespace score2cs

#endif
