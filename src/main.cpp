// score2cs: reads a plovik score on standard input and prints it as one C#
// string declaration between two banners.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "byte_reader.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"

namespace {

constexpr std::string_view prompt =
    "paste in your score and then hit RETURN and type CTRL-Z and then CTRL-D followed by "
    "RETURN\n";
constexpr std::string_view start_banner =
    "-------------- C# formatted plovik score start --------------\n";
constexpr std::string_view declaration_start = "string score = \"";
constexpr std::string_view declaration_end = ";";
constexpr std::string_view end_banner =
    "\n-------------- C# formatted plovik score end --------------\n";

constexpr int exit_failure = 1;

// One line on standard error, as cat does: "score2cs: what: reason".
int report(const char* what, int error_number) {
  std::fprintf(stderr, "score2cs: %s: %s\n", what,
               error_number != 0 ? std::strerror(error_number) : "input/output error");
  return exit_failure;
}

bool write_bytes(const char* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, stdout) == count;
}

bool write_text(std::string_view text) {
  return write_bytes(text.data(), text.size());
}

bool write_declaration(const score2cs::score_buffer& text) {
  return write_text(start_banner) && write_text(declaration_start) && text.write_to(write_bytes) &&
         write_text(declaration_end) && write_text(end_banner);
}

}  // namespace

int main() {
  errno = 0;
  if (!write_text(prompt) || std::fflush(stdout) != 0) return report("standard output", errno);

  // Static: the reader's block buffer is too large for a small stack.
  static score2cs::file_source input(stdin);
  static score2cs::byte_reader reader(input);
  score2cs::score_buffer text;
  try {
    score2cs::convert_score(reader, text);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }

  errno = 0;
  if (!write_declaration(text) || std::fflush(stdout) != 0) {
    return report("standard output", errno);
  }
  if (input.failed()) report("standard input", input.errno_value());

  // One more character, the line that the prompt asks for after the end of
  // input on a console. The end of file seen above must not answer for it.
  std::clearerr(stdin);
  (void)std::getc(stdin);

  errno = 0;
  if (std::fclose(stdout) != 0) return report("standard output", errno);
  return input.failed() ? exit_failure : 0;
}
