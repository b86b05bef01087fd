// The C# file of a score made as the score comes, a block at a time, in
// constant memory: byte for byte what make_csharp_source makes of the whole
// score. A score that fails, or that ends in an unclosed block comment, is
// only told so: its message and its place come from make_csharp_source and
// unclosed_comment_warning on the whole score, which the caller reads again.
#ifndef SCORE2CS_CSHARP_STREAM_HPP
#define SCORE2CS_CSHARP_STREAM_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "csharp_names.hpp"
#include "csharp_source.hpp"
#include "score_converter.hpp"
#include "utf16.hpp"
#include "utf8.hpp"

namespace score2cs {

// Where the file's text goes, a piece at a time. It keeps its own failures:
// the stream goes on to the score's end all the same, as the score's faults
// are told before the output's.
class csharp_sink {
 public:
  virtual ~csharp_sink() = default;
  virtual void write(const char* bytes, std::size_t count) = 0;
};

class csharp_source_stream {
 public:
  // Throws std::bad_alloc where its buffers do not fit (about 1 MiB).
  csharp_source_stream(std::string_view score_name, const csharp_names& names, csharp_sink& sink,
                       std::size_t literal_size = csharp_literal_size);
  ~csharp_source_stream();
  csharp_source_stream(const csharp_source_stream&) = delete;
  csharp_source_stream& operator=(const csharp_source_stream&) = delete;

  // Takes the score's next `count` bytes. False once the score cannot be
  // made: the rest of it need not be read.
  bool take(const unsigned char* bytes, std::size_t count);

  enum class outcome { made, made_with_open_comment, failed };
  // At the score's end: the file's last text goes to the sink.
  outcome finish();

  // The value's length in UTF-16 units, as C# counts a string's characters.
  std::uint64_t value_size() const;
  // The literals of the file's constant.
  std::uint64_t literal_count() const;

 private:
  class literal_stream;

  void decide_encoding();
  bool take_text(const unsigned char* bytes, std::size_t count);

  std::string head_;  // the score's start, until it shows the encoding
  bool decided_ = false, failed_ = false;
  std::optional<utf16_decoder> utf16_decoder_;  // for a UTF-16 score
  std::unique_ptr<char[]> decoded_;             // a UTF-16 piece, in UTF-8
  utf8_validator utf8_;
  score_converter converter_;     // its lines joined: the value alone
  std::unique_ptr<char[]> text_;  // a piece's converted text
  std::unique_ptr<literal_stream> literals_;
  utf8_scan whole_utf8_;  // the kernel's, or none
};

}  // namespace score2cs

#endif
