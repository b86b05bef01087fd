// score2cs: reads a plovik score on standard input and prints it as one C#
// string declaration between two banners.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "byte_reader.hpp"
#include "declaration.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "standard_streams.hpp"

namespace {

using score2cs::declaration_end;
using score2cs::declaration_start;
using score2cs::end_banner;
using score2cs::prompt;
using score2cs::start_banner;

constexpr int exit_failure = 1;

// One line on standard error, as cat does: "score2cs: what: reason".
int report(const char* what, int error_number) {
  std::fprintf(stderr, "score2cs: %s: %s\n", what,
               error_number != 0 ? std::strerror(error_number) : "input/output error");
  return exit_failure;
}

bool write_text(score2cs::standard_output& output, std::string_view text) {
  return output.write(text.data(), text.size());
}

bool write_declaration(score2cs::standard_output& output, const score2cs::score_buffer& text) {
  return write_text(output, start_banner) && write_text(output, declaration_start) &&
         output.write_text(text) && write_text(output, declaration_end) &&
         write_text(output, end_banner);
}

}  // namespace

int main() {
  std::unique_ptr<score2cs::standard_output> output = score2cs::open_standard_output();
  std::unique_ptr<score2cs::standard_input> input = score2cs::open_standard_input();
  if (!write_text(*output, prompt) || !output->flush()) return report("standard output", errno);

  score2cs::score_buffer text;
  try {
    // On the heap: the reader's block buffer is too large for a small stack.
    auto reader = std::make_unique<score2cs::byte_reader>(*input);
    score2cs::convert_score(*reader, text);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }

  if (!write_declaration(*output, text) || !output->flush()) {
    return report("standard output", errno);
  }
  int status = 0;
  if (input->failed()) status = report("standard input", input->errno_value());
  if (input->first_full_line() != 0) {
    std::string message = "score2cs: line " + std::to_string(input->first_full_line()) +
                          " reached the terminal's limit of " +
                          std::to_string(input->line_limit()) +
                          " bytes and may have been cut; give the score as a file: "
                          "score2cs < score.txt\n";
    std::fputs(message.c_str(), stderr);
    status = exit_failure;
  }

  // The line that the prompt asks for after the end of the score.
  input->read_final_line();

  if (!output->close()) return report("standard output", errno);
  return status;
}
