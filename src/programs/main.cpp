// score2cs: reads a plovik score on standard input, or from the file that
// the command line names, and prints it as one C# string declaration between
// two banners; or the declaration alone, or a C# source file for builds.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.hpp"
#include "command_line.hpp"
#include "declaration.hpp"
#include "generator.hpp"
#include "program_errors.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "standard_streams.hpp"

namespace {

using score2cs::declaration_end;
using score2cs::declaration_start;
using score2cs::end_banner;
using score2cs::exit_failure;
using score2cs::prompt;
using score2cs::report;
using score2cs::start_banner;

bool write_text(score2cs::standard_output& output, std::string_view text) {
  return output.write(text.data(), text.size());
}

bool write_declaration(score2cs::standard_output& output, const score2cs::score_buffer& text) {
  return write_text(output, declaration_start) && output.write_text(text) &&
         write_text(output, declaration_end);
}

// --help and --version.
int print(score2cs::standard_output& output, std::string_view text) {
  if (!write_text(output, text) || !output.close()) return report("standard output", errno);
  return 0;
}

// The score converted and printed: with the prompt, the banners and the final
// read as a session, or as the declaration alone.
int convert(bool session, score2cs::standard_input& input, score2cs::standard_output& output) {
  if (session && (!write_text(output, prompt) || !output.flush()))
    return report("standard output", errno);

  score2cs::score_buffer text;
  try {
    // On the heap: the reader's block buffer is too large for a small stack.
    auto reader = std::make_unique<score2cs::byte_reader>(input);
    score2cs::convert_score(*reader, text);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }

  bool written = session ? write_text(output, start_banner) && write_declaration(output, text) &&
                               write_text(output, end_banner)
                         : write_declaration(output, text) && write_text(output, "\n");
  if (!written || !output.flush()) return report("standard output", errno);
  if (session && output.copies_declaration()) {
    std::string declaration =
        std::string(declaration_start) + text.to_string() + std::string(declaration_end);
    if (!write_text(output, output.copy_declaration(declaration)) || !output.flush())
      return report("standard output", errno);
  }
  int status = 0;
  if (input.failed()) status = report("standard input", input.errno_value());
  if (input.first_full_line() != 0) {
    std::string message = "score2cs: line " + std::to_string(input.first_full_line()) +
                          " reached the terminal's limit of " + std::to_string(input.line_limit()) +
                          " bytes and may have been cut; give the score as a file: "
                          "score2cs < score.txt\n";
    std::fputs(message.c_str(), stderr);
    status = exit_failure;
  }

  // The line that the prompt asks for after the end of the score.
  if (session) input.read_final_line();

  if (!output.close()) return report("standard output", errno);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  score2cs::command_line options;
  std::string error;
  if (!score2cs::parse_command_line(score2cs::program_arguments(argc, argv), options, error)) {
    std::fprintf(stderr, "score2cs: %s; see 'score2cs --help'\n", error.c_str());
    return score2cs::exit_usage;
  }

  std::unique_ptr<score2cs::standard_output> output = score2cs::open_standard_output();
  if (options.action == score2cs::program_action::help) return print(*output, score2cs::usage_text);
  if (options.action == score2cs::program_action::version)
    return print(*output, score2cs::version_text);

  // A generated C# file holds the score's bytes exactly; the other forms read
  // a file as they read standard input redirected from it.
  const bool generating = options.action == score2cs::program_action::csharp_file;
  std::unique_ptr<score2cs::standard_input> input =
      options.score_file.empty() ? score2cs::open_standard_input()
                                 : score2cs::open_score_file(options.score_file, generating);
  if (input == nullptr) return report(options.score_file, errno);

  if (generating) return score2cs::generate_csharp_file(options, *input, *output);
  return convert(options.action == score2cs::program_action::session, *input, *output);
}
