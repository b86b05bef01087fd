// The program's standard input and output as this platform gives them: stdio
// or the descriptors for files and pipes, and the console's own interface
// where a console needs one; and the command line's arguments and files.
// Each platform defines program_arguments() and the two open_standard_
// functions in a file of its own.
#ifndef SCORE2CS_STANDARD_STREAMS_HPP
#define SCORE2CS_STANDARD_STREAMS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score_buffer.hpp"

namespace score2cs {

// The score, read to its end. A read error ends the input like end of file
// does; failed() tells the two apart afterwards.
class standard_input {
 public:
  virtual ~standard_input() = default;
  // Fills up to `capacity` bytes of `buffer` and returns how many it stored;
  // 0 once the input has ended.
  virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
  virtual bool failed() const = 0;
  virtual int errno_value() const = 0;  // why it failed
  // The most bytes of one line that the input keeps (a terminal's limit,
  // its line feed not counted); 0 when it has no such limit. A line that
  // reaches it may have been cut.
  virtual std::size_t line_limit() const { return 0; }
  // Reads and discards the line that the prompt asks for after the score.
  virtual void read_final_line() = 0;
  // Whether the input is a regular file, whose end is there from the start
  // (not a terminal or a pipe), and whether standard output writes to that
  // same file: then what is written must not be read back.
  virtual bool is_regular_file() const { return false; }
  virtual bool is_same_file_as_output() const { return false; }
  // How many bytes are left to read, where that is known before reading (a
  // regular file); false where it is not. For sizing buffers only: the file
  // may change meanwhile.
  virtual bool bytes_left(std::uint64_t& left) const {
    (void)left;
    return false;
  }
};

class standard_output {
 public:
  virtual ~standard_output() = default;
  // Each returns false on failure, with errno set.
  virtual bool write(const char* bytes, std::size_t count) = 0;
  // Whether the converted text may go out a piece at a time as it is made;
  // a console that checks the whole text's encoding first needs it whole.
  virtual bool takes_text_in_pieces() const { return true; }
  // The converted score, which a console may show as characters.
  virtual bool write_text(const score_buffer& text) {
    return text.write_to(
        [this](const char* bytes, std::size_t count) { return write(bytes, count); });
  }
  virtual bool flush() = 0;
  // Whether the declaration goes on a clipboard too, once it is shown: on a
  // Windows console, unless SCORE2CS_CLIPBOARD=0; never for files, pipes or
  // Unix terminals. copy_declaration() puts it there and returns the line
  // that says how that went.
  virtual bool copies_declaration() const { return false; }
  virtual std::string copy_declaration(const std::string& declaration) {
    (void)declaration;
    return std::string();
  }
  // Flushes and closes standard output.
  virtual bool close() = 0;
};

// With `exact`, a file or a pipe is read byte for byte, in binary mode on
// Windows too (there, it is otherwise read in text mode, as the C runtime
// sets it up).
std::unique_ptr<standard_input> open_standard_input(bool exact = false);
std::unique_ptr<standard_output> open_standard_output();

// The arguments after the program's name, in UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// A score file, read as standard input is when redirected from it (in text
// mode on Windows), or byte for byte with `exact`. Null, with errno set, when
// it cannot be opened.
std::unique_ptr<standard_input> open_score_file(const std::string& path, bool exact);

// Called first, before anything is opened: makes sure that the descriptors
// of the standard streams are open, so that no file opened later takes the
// place of one (a score file opened as descriptor 1 would look like the
// output's own file). A closed standard input or error is opened on the
// null device, standard input write-only, so that reading it fails as
// reading a closed one does. False, with errno set and `stream` naming the
// stream, when standard output is closed (EBADF), or when the null device
// cannot be opened. On Windows, where no file takes a standard stream's
// place, it only returns true.
bool open_standard_descriptors(const char*& stream);

// The block that `input` is read in: one that fits what is left of a
// regular file and the byte after it, so that the end shows in the first
// read, in whole pages; at most 256 KiB, twice what cat reads a file with,
// which costs fewer calls and no more fresh pages.
constexpr std::size_t largest_read_block = std::size_t{1} << 18;
inline std::size_t read_block_size(const standard_input& input) {
  constexpr std::uint64_t page_size = 4096;
  std::uint64_t left = 0;
  if (!input.bytes_left(left)) return largest_read_block;
  const std::uint64_t pages = (left + 1 + page_size - 1) / page_size;
  return static_cast<std::size_t>(std::min<std::uint64_t>(pages * page_size, largest_read_block));
}

// What is left of `input`, whole: a file's into a string of its size, which
// then never grows (growing, it would hold the text twice for a moment).
// A read failure ends it as the input's end does; input.failed() tells.
inline std::string read_whole(standard_input& input) {
  std::string text;
  std::uint64_t left = 0;
  if (input.bytes_left(left) && left < text.max_size())
    text.reserve(static_cast<std::size_t>(left));
  unsigned char block[1 << 16];
  while (std::size_t count = input.read(block, sizeof block))
    text.append(reinterpret_cast<const char*>(block), count);
  return text;
}

}  // namespace score2cs

#endif
