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

// A write to standard output failed while the text was streamed: it stops
// the conversion, since no more of it can go anywhere.
struct output_failed {
  int error_number;
};

// The text streams out through one chunk of this size as it is made.
constexpr std::size_t stream_chunk_size = std::size_t{1} << 20;

// The score converted and printed: with the prompt, the banners and the final
// read as a session, or as the declaration alone. A regular file is streamed:
// its end is known, so the text goes out as it is made, in constant memory.
// Anything else (a terminal, a pipe, a file that standard output appends to)
// is held whole until its end, as the prompt is answered there.
int convert(bool session, score2cs::standard_input& input, const std::string& input_name,
            score2cs::standard_output& output) {
  if (session && (!write_text(output, prompt) || !output.flush()))
    return report("standard output", errno);

  const bool streaming =
      input.is_regular_file() && !input.is_same_file_as_output() && output.takes_text_in_pieces();
  auto write_out = [&output](const char* bytes, std::size_t count) {
    if (!output.write(bytes, count)) throw output_failed{errno};
  };
  auto text = streaming ? std::make_unique<score2cs::score_buffer>(write_out, stream_chunk_size)
                        : std::make_unique<score2cs::score_buffer>();
  try {
    // Streamed, what stands before the text goes first.
    if (streaming && session) write_out(start_banner.data(), start_banner.size());
    if (streaming) write_out(declaration_start.data(), declaration_start.size());
    // On the heap: the reader's block buffer is too large for a small stack.
    auto reader = std::make_unique<score2cs::byte_reader>(input);
    score2cs::convert_score(*reader, *text);
  } catch (const output_failed& failure) {
    return report("standard output", failure.error_number);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }

  // What is left of the text (all of it, held), and what follows it.
  const bool written = (streaming ? output.write_text(*text) && write_text(output, declaration_end)
                                  : (!session || write_text(output, start_banner)) &&
                                        write_declaration(output, *text)) &&
                       write_text(output, session ? end_banner : "\n");
  if (!written || !output.flush()) return report("standard output", errno);
  if (session && !streaming && output.copies_declaration()) {
    std::string declaration =
        std::string(declaration_start) + text->to_string() + std::string(declaration_end);
    if (!write_text(output, output.copy_declaration(declaration)) || !output.flush())
      return report("standard output", errno);
  }

  int status = 0;
  if (input.failed()) status = report(input_name, input.errno_value());
  if (input.first_full_line() != 0) {
    std::string message = "score2cs: line " + std::to_string(input.first_full_line()) +
                          " reached the terminal's limit of " + std::to_string(input.line_limit()) +
                          " bytes and may have been cut; give the score as a file: "
                          "score2cs < score.txt\n";
    std::fputs(message.c_str(), stderr);
    status = exit_failure;
  }

  // The line that the prompt asks for after the score.
  if (session) input.read_final_line();

  if (!output.close()) return report("standard output", errno);
  return status;
}

// A response file's text; false, with errno set, when it cannot be read.
bool read_response_file(const std::string& path, std::string& text) {
  std::unique_ptr<score2cs::standard_input> file = score2cs::open_score_file(path, true);
  if (file == nullptr) return false;
  unsigned char block[1 << 14];
  while (std::size_t count = file->read(block, sizeof block))
    text.append(reinterpret_cast<const char*>(block), count);
  errno = file->errno_value();
  return !file->failed();
}

}  // namespace

int main(int argc, char** argv) {
  score2cs::command_line options;
  std::string error;
  if (!score2cs::parse_command_line(score2cs::program_arguments(argc, argv), options, error,
                                    read_response_file)) {
    std::fprintf(stderr, "score2cs: %s; see 'score2cs --help'\n", error.c_str());
    return score2cs::exit_usage;
  }

  std::unique_ptr<score2cs::standard_output> output = score2cs::open_standard_output();
  if (options.action == score2cs::program_action::help) return print(*output, score2cs::usage_text);
  if (options.action == score2cs::program_action::version)
    return print(*output, score2cs::version_text);

  if (options.action == score2cs::program_action::csharp_file)
    return score2cs::generate_csharp_files(options, *output);

  // The declaration reads a file as it reads standard input redirected from
  // it (a generated C# file reads its score byte for byte).
  std::unique_ptr<score2cs::standard_input> input =
      options.score_file.empty() ? score2cs::open_standard_input(false)
                                 : score2cs::open_score_file(options.score_file, false);
  if (input == nullptr) return report(options.score_file, errno);

  // What a read failure names.
  const std::string input_name = options.score_file.empty() ? "standard input" : options.score_file;
  return convert(options.action == score2cs::program_action::session, *input, input_name, *output);
}
