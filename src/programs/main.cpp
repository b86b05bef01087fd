// score2cs: reads a plovik score on standard input, or from the file that
// the command line names, and prints it as one C# string declaration between
// two banners; or the declaration alone, or a C# source file for builds.
// This entry point reads the command line and hands the run to its mode.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "generator.hpp"
#include "program_errors.hpp"
#include "session.hpp"
#include "standard_streams.hpp"
#include "text_kernels.hpp"

namespace {

using score2cs::report;

// --help and --version.
int print(score2cs::standard_output& output, std::string_view text) {
  if (!output.write(text.data(), text.size()) || !output.close())
    return report("standard output", errno);
  return 0;
}

// A response file's text; false, with errno set, when it cannot be read.
bool read_response_file(const std::string& path, std::string& text) {
  std::unique_ptr<score2cs::standard_input> file = score2cs::open_score_file(path, true);
  if (file == nullptr) return false;
  text = score2cs::read_whole(*file);
  errno = file->errno_value();
  return !file->failed();
}

// The run, once the standard streams' descriptors are open; `needed_for`
// names what memory goes to from each step on, for the message that tells
// of its running out.
int run(int argc, char** argv, const char*& needed_for) {
  score2cs::command_line options;
  std::string error;
  // Memory that runs out while a response file is read is told with its
  // name, and then once only.
  bool told = false;
  try {
    if (!score2cs::parse_command_line(
            score2cs::program_arguments(argc, argv), options, error,
            [&told](const std::string& path, std::string& text) {
              try {
                return read_response_file(path, text);
              } catch (const std::bad_alloc&) {
                score2cs::report_out_of_memory({"the response file '", path, "' does not fit"});
                told = true;
                throw;
              }
            })) {
      return score2cs::report_usage(error);
    }
  } catch (const std::bad_alloc&) {
    if (told) return score2cs::exit_failure;
    return score2cs::report_out_of_memory({"the command line does not fit"});
  }

  std::unique_ptr<score2cs::standard_output> output = score2cs::open_standard_output();
  if (options.action == score2cs::program_action::help) return print(*output, score2cs::usage_text);
  if (options.action == score2cs::program_action::version)
    return print(*output, score2cs::version_text);
  needed_for = "the score";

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

  // The declaration reads a file as it reads standard input redirected from
  // it (a generated C# file reads its score byte for byte).
  std::unique_ptr<score2cs::standard_input> input =
      options.score_file.empty() ? score2cs::open_standard_input(false)
                                 : score2cs::open_score_file(options.score_file, false);
  if (input == nullptr) return report(options.score_file, errno);

  // What a read failure names.
  const std::string input_name =
      options.score_file.empty() ? std::string(score2cs::standard_input_name) : options.score_file;
  return score2cs::run_session(options.action == score2cs::program_action::session
                                   ? score2cs::output_form::session
                                   : score2cs::output_form::declaration_line,
                               *input, input_name, *output);
}

}  // namespace

int main(int argc, char** argv) {
  const char* needed_for = "the run";
  try {
    // Before anything is read or opened: no file may take a standard
    // stream's descriptor, and a closed standard output fails at once.
    const char* stream = nullptr;
    if (!score2cs::open_standard_descriptors(stream)) {
      const int error_number = errno;
      return report(stream, error_number);
    }
    return run(argc, argv, needed_for);
  } catch (const std::bad_alloc&) {
    // What no step names itself: the session's buffers, say.
    return score2cs::report_out_of_memory({needed_for, " does not fit"});
  }
}
