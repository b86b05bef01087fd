// score2cs: reads a plovik score on standard input, or from the file that
// the command line names, and prints it as one C# string declaration between
// two banners; or the declaration alone, or a C# source file for builds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.hpp"
#include "command_line.hpp"
#include "declaration_frame.hpp"
#include "generator.hpp"
#include "input_check.hpp"
#include "program_errors.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "score_map.hpp"
#include "score_reading.hpp"
#include "standard_streams.hpp"
#include "text_kernels.hpp"

namespace {

using score2cs::exit_failure;
using score2cs::report;

bool write_text(score2cs::standard_output& output, std::string_view text) {
  return output.write(text.data(), text.size());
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

// The frame's texts around the converted score, in `text`. The converter
// tells `lines`, where there is one, where each line of the score starts.
void convert_framed(const score2cs::declaration_frame& frame, score2cs::byte_reader& reader,
                    score2cs::score_map* lines, score2cs::text_buffer& text) {
  text.append(frame.before.data(), frame.before.size());
  if (lines != nullptr) {
    score2cs::convert_score(reader, text, *lines);
  } else {
    score2cs::convert_score(reader, text);
  }
  text.append(frame.after.data(), frame.after.size());
}

// The score converted and printed in its frame: as a session (the prompt,
// the banners and the final read) or as the declaration alone. A regular
// file is streamed: its end is known, so the text goes out as it is made, in
// constant memory. Anything else (a terminal, a pipe, a file that standard
// output appends to) is held whole until its end, as the prompt is answered
// there. Only when the text goes out differs.
int convert(score2cs::output_form form, score2cs::standard_input& input,
            const std::string& input_name, score2cs::standard_output& output,
            score2cs::read_ahead_choice read_ahead) {
  const score2cs::declaration_frame frame = score2cs::frame_of(form);
  if (!frame.prompt.empty() && (!write_text(output, frame.prompt) || !output.flush()))
    return report("standard output", errno);

  // A terminal's lines are measured against its limit, as the converter maps them.
  std::optional<score2cs::score_map> lines;
  if (input.line_limit() != 0) lines.emplace();
  score2cs::score_map* const map = lines ? &*lines : nullptr;
  score2cs::score_reading reading(input, read_ahead);
  auto reader = std::make_unique<score2cs::byte_reader>(reading.blocks());
  const bool streaming =
      input.is_regular_file() && !input.is_same_file_as_output() && output.takes_text_in_pieces();
  std::string clipboard;  // the declaration alone, for a console that copies it
  bool written = false;
  try {
    if (streaming) {
      score2cs::streamed_buffer text(
          [&output](const char* bytes, std::size_t count) {
            if (!output.write(bytes, count)) throw output_failed{errno};
          },
          reading.text_chunk_size());
      convert_framed(frame, *reader, map, text);
      written = text.write_rest_to(
          [&output](const char* bytes, std::size_t count) { return output.write(bytes, count); });
    } else {
      score2cs::score_buffer text;
      convert_framed(frame, *reader, map, text);
      written = output.write_text(text);
      if (form == score2cs::output_form::session && output.copies_declaration()) {
        const score2cs::declaration_frame alone =
            score2cs::frame_of(score2cs::output_form::declaration);
        clipboard = alone.before +
                    text.to_string(frame.before.size(), text.size() - frame.after.size()) +
                    alone.after;
      }
    }
  } catch (const output_failed& failure) {
    return report("standard output", failure.error_number);
  } catch (const std::bad_alloc&) {
    std::fputs("score2cs: out of memory: the converted score does not fit\n", stderr);
    return exit_failure;
  }
  if (!written || !output.flush()) return report("standard output", errno);
  if (!clipboard.empty() &&
      (!write_text(output, output.copy_declaration(clipboard)) || !output.flush()))
    return report("standard output", errno);

  int status = score2cs::check_input_end(input, input_name, map, reader->offset());

  // The line that the prompt asks for after the score.
  if (form == score2cs::output_form::session) input.read_final_line();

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

  // SCORE2CS_KERNEL pins a text kernel, for tests and benchmarks.
  const char* pinned = std::getenv("SCORE2CS_KERNEL");
  if (pinned != nullptr && *pinned != '\0' && !score2cs::pin_text_kernel(pinned)) {
    std::string runnable;
    for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels())
      runnable += std::string(runnable.empty() ? "" : ", ") + kernel.name;
    std::fprintf(stderr,
                 "score2cs: SCORE2CS_KERNEL: '%s' is no kernel that this processor runs; it "
                 "runs %s\n",
                 pinned, runnable.c_str());
    return score2cs::exit_usage;
  }

  if (options.action == score2cs::program_action::csharp_file)
    return score2cs::generate_csharp_files(options, *output);

  // SCORE2CS_READ_AHEAD=1 reads large scores ahead on a thread of their own
  // (files from 4 MiB, pipes past their first block), and =all every score;
  // by default, and with 0, one thread reads and converts: on the build
  // machine, shared and busy, the thread measured slower.
  const char* ahead = std::getenv("SCORE2CS_READ_AHEAD");
  const std::string_view ahead_value = ahead != nullptr ? ahead : "";
  const score2cs::read_ahead_choice read_ahead =
      ahead_value == "1"     ? score2cs::read_ahead_choice::by_size
      : ahead_value == "all" ? score2cs::read_ahead_choice::always
                             : score2cs::read_ahead_choice::never;

  // The declaration reads a file as it reads standard input redirected from
  // it (a generated C# file reads its score byte for byte).
  std::unique_ptr<score2cs::standard_input> input =
      options.score_file.empty() ? score2cs::open_standard_input(false)
                                 : score2cs::open_score_file(options.score_file, false);
  if (input == nullptr) return report(options.score_file, errno);

  // What a read failure names.
  const std::string input_name =
      options.score_file.empty() ? std::string(score2cs::standard_input_name) : options.score_file;
  return convert(options.action == score2cs::program_action::session
                     ? score2cs::output_form::session
                     : score2cs::output_form::declaration_line,
                 *input, input_name, *output, read_ahead);
}
