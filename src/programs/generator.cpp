#include "generator.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "csharp_limits.hpp"
#include "csharp_source.hpp"
#include "csharp_stream.hpp"
#include "input_check.hpp"
#include "memory_block.hpp"
#include "name_messages.hpp"
#include "program_errors.hpp"
#include "score_buffer.hpp"
#include "score_lines.hpp"
#include "stdio_streams.hpp"

namespace score2cs {
namespace {

// Error codes that builds show beside the message; those of a score's text
// are csharp_source's.
constexpr const char* error_unreadable = "S2C003";
constexpr const char* error_unwritable = "S2C004";
constexpr const char* error_out_of_memory = "S2C008";
constexpr const char* error_duplicate = "S2C101";
constexpr const char* error_missing = "S2C104";
constexpr const char* error_no_default_member = "S2C107";
constexpr const char* error_bad_name = "S2C108";
constexpr const char* error_member_is_class = "S2C109";

// How the run reports what goes wrong: on the command line, in the words of
// its options; for MSBuild, in its canonical error form ("origin: error
// CODE: text", which it puts in the error list), in the words of the Score
// items' metadata.
class reporter {
 public:
  explicit reporter(const command_line& options) : options_(options) {}

  bool for_msbuild() const { return !options_.msbuild_project.empty(); }

  // What a read failure of the score names, as every mode does.
  static std::string input_name_of(const score_job& job) {
    return job.score_file.empty() ? std::string(standard_input_name) : job.score_file;
  }

  // What the score is called in messages and in its C# file.
  static std::string name_of(const score_job& job) {
    return job.item.empty() ? input_name_of(job) : job.item;
  }

  // A score's names fail, `flaw` saying how; `made` holds the names as far
  // as they were made. Returns the exit status.
  int name_fault(const score_job& job, score2cs::name_fault fault, const name_flaw& flaw,
                 const csharp_names& made) {
    const requested_names& names = job.names;
    if (!for_msbuild())
      return report_usage(option_message(job.names, job.score_file, fault, flaw, made));
    const std::string item = "the score item " + quoted(name_of(job));
    const std::string origin = input_name_of(job);
    switch (fault) {
      case name_fault::bad_namespace:
        return error(origin, error_bad_name,
                     "The Namespace " + quoted(names.namespace_name) + " of " + item +
                         " is not a C# namespace name: " + flaw_words(flaw) +
                         " (an item without one takes the project's RootNamespace).");
      case name_fault::bad_class:
        return error(origin, error_bad_name,
                     "The Class " + quoted(names.class_name) + " of " + item +
                         " is not a C# identifier: " + flaw_words(flaw) + ".");
      case name_fault::bad_member:
        return error(origin, error_bad_name,
                     "The Member " + quoted(names.member_name) + " of " + item +
                         " is not a C# identifier: " + flaw_words(flaw) + ".");
      case name_fault::bad_access:
        return error(origin, error_bad_name,
                     "The Access " + quoted(names.access) + " of " + item +
                         " is neither internal nor public.");
      case name_fault::no_default_member:
        return error(
            origin, error_no_default_member,
            "No C# name can be made of the file name of " + item + "; give the item a Member.");
      case name_fault::member_is_class:
      default:
        return error(origin, error_member_is_class,
                     "The constant of " + item +
                         " would have its class's name, which C# does not allow; give the "
                         "item another Member or Class.");
    }
  }

  // Two scores give one constant.
  int duplicate(const score_job& first, const score_job& second, const std::string& constant) {
    if (!for_msbuild())
      return report_usage("the scores " + quoted(name_of(first)) + " and " +
                          quoted(name_of(second)) + " both give the constant " + constant +
                          "; give one of them another --member");
    return error(input_name_of(second), error_duplicate,
                 "The scores " + name_of(first) + " and " + name_of(second) +
                     " both give the constant " + constant + "; give one of them another Member.");
  }

  // The score cannot be read.
  int unreadable(const score_job& job, int error_number) {
    const std::string what = input_name_of(job);
    if (!for_msbuild()) return report(what, error_number);
    if (error_number == ENOENT)
      return error(options_.msbuild_project, error_missing,
                   "The score file " + quoted(name_of(job)) + " does not exist.");
    return error(what, error_unreadable,
                 "The score cannot be read: " + error_text(error_number) + ".");
  }

  // The score's text cannot be made into C#.
  int bad_score(const score_job& job, const csharp_error& fault) {
    return error(place_of(job, fault), std::string(fault.code).c_str(), fault.message);
  }

  // What the score's C# file is made with, but warned of.
  static void warning(const score_job& job, const csharp_error& warning) {
    std::fprintf(stderr, "%s: warning %s: %s\n", place_of(job, warning).c_str(),
                 std::string(warning.code).c_str(), warning.message.c_str());
  }

  // The C# file cannot be written.
  int unwritable(const std::string& path, int error_number) {
    if (!for_msbuild()) return report(path.empty() ? "standard output" : path, error_number);
    return error(path, error_unwritable,
                 "The C# file cannot be written: " + error_text(error_number) + ".");
  }

  // Memory ran out for the score while it was read, or else for its C# file
  // (made or written): in the program's words on the command line, in
  // MSBuild's error form at the score for a build. Nothing is allocated on
  // the way, since memory has just run out.
  int out_of_memory(const score_job& job, bool reading) const {
    const std::string_view what = reading ? "the score" : "the C# file of the score";
    const std::string_view name = job.item.empty() ? job.score_file : job.item;
    if (for_msbuild()) {
      const std::string_view origin =
          job.score_file.empty() ? standard_input_name : std::string_view(job.score_file);
      return msbuild_out_of_memory(origin, {"Out of memory: ", what, " does not fit."});
    }
    if (name.empty()) return report_out_of_memory({what, " from standard input does not fit"});
    return report_out_of_memory({what, " '", name, "' does not fit"});
  }

  // Memory ran out for the scores' names.
  int names_out_of_memory() const {
    if (for_msbuild())
      return msbuild_out_of_memory(options_.msbuild_project,
                                   {"Out of memory: the scores' C# names do not fit."});
    return report_out_of_memory({"the scores' C# names do not fit"});
  }

  // A score's value, or the values of the run's scores together, that the
  // C# compilers may not take; a warning: the file is made.
  static void string_limit(const score_job& job, const std::string& text) {
    csharp_error warning;
    warning.line = warning.column = 1;
    warning.code = warning_string_limit;
    warning.message = text;
    reporter::warning(job, warning);
  }

 private:
  // A place in the score, as MSBuild and compilers write it: file(line,col).
  static std::string place_of(const score_job& job, const csharp_error& fault) {
    std::string place = input_name_of(job);
    if (fault.line != 0) {
      place += "(" + std::to_string(fault.line);
      if (fault.column != 0) place += "," + std::to_string(fault.column);
      place += ")";
    }
    return place;
  }

  static int error(const std::string& origin, const char* code, const std::string& text) {
    std::fprintf(stderr, "%s: error %s: %s\n", origin.c_str(), code, text.c_str());
    return exit_failure;
  }

  static int msbuild_out_of_memory(std::string_view origin,
                                   std::initializer_list<std::string_view> text) {
    std::fwrite(origin.data(), 1, origin.size(), stderr);
    std::fputs(": error ", stderr);
    std::fputs(error_out_of_memory, stderr);
    std::fputs(": ", stderr);
    for (std::string_view piece : text)
      std::fwrite(piece.data(), 1, piece.size(), stderr);
    std::fputc('\n', stderr);
    return exit_failure;
  }

  const command_line& options_;
};

// The C# file in place of `path`, unless it holds that text already: its
// time stays, so a build does not compile it again for nothing.
bool write_csharp_file(const std::string& path, const std::string& source) {
  updating_output file(path);
  return file.write(source.data(), source.size()) && file.close();
}

// Reads the score of `job` whole into `score`, and checks its input's end.
// Returns the exit status: 0 when the score is read.
int read_score_of(const score_job& job, reporter& report_to, std::string& score) {
  try {
    std::unique_ptr<standard_input> input =
        job.score_file.empty() ? open_standard_input(true) : open_score_file(job.score_file, true);
    if (input == nullptr) return report_to.unreadable(job, errno);
    score = read_whole(*input);
    if (report_to.for_msbuild()) {
      if (input->failed()) return report_to.unreadable(job, input->errno_value());
      return 0;
    }
    // The check that every mode makes: a read failure, or a line that a
    // terminal cut.
    std::size_t long_line = 0;
    if (input->line_limit() != 0) {
      long_line_finder lines(input->line_limit());
      lines.take(reinterpret_cast<const unsigned char*>(score.data()), score.size());
      long_line = lines.line();
    }
    return check_input_end(*input, reporter::input_name_of(job), long_line);
  } catch (const std::bad_alloc&) {
    return report_to.out_of_memory(job, true);
  }
}

// Makes the C# file of `job`'s `score` and writes it. Returns the exit status.
int write_csharp_of(const score_job& job, const csharp_names& names, const std::string& score,
                    reporter& report_to, standard_output& output) {
  try {
    std::string source;
    csharp_error fault;
    std::vector<csharp_error> warnings;
    if (!make_csharp_source(score, reporter::name_of(job), names, source, fault, &warnings))
      return report_to.bad_score(job, fault);
    for (const csharp_error& warning : warnings)
      reporter::warning(job, warning);
    if (job.output_file.empty()) {
      if (!output.write(source.data(), source.size()) || !output.close())
        return report_to.unwritable("", errno);
    } else if (!write_csharp_file(job.output_file, source)) {
      return report_to.unwritable(job.output_file, errno);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return report_to.out_of_memory(job, false);
  }
}

// Where a streamed C# file goes as it is made: for standard output, held
// until it is whole, so that a score that fails prints nothing; for a file,
// compared with what the file holds and written where it differs
// (updating_output). The first failure is kept; the rest of the text then
// goes nowhere, as the score's own faults are told before it.
class csharp_output final : public csharp_sink {
 public:
  explicit csharp_output(const std::string& path) {
    if (!path.empty()) file_ = std::make_unique<updating_output>(path);
  }

  void write(const char* bytes, std::size_t count) override {
    if (failed_) return;
    if (file_ == nullptr) {
      held_.append(bytes, count);
    } else if (!file_->write(bytes, count)) {
      fail();
    }
  }

  // The whole text: onto standard output, or the file put in place. False,
  // with errno set, where that or an earlier write failed.
  bool close(standard_output& output) {
    if (!failed_) {
      const bool written = file_ != nullptr
                               ? file_->close()
                               : held_.write_to([&output](const char* bytes, std::size_t count) {
                                   return output.write(bytes, count);
                                 }) &&
                                     output.close();
      if (!written) fail();
    }
    errno = error_number_;
    return !failed_;
  }

 private:
  void fail() {
    failed_ = true;
    error_number_ = errno;
  }

  std::unique_ptr<updating_output> file_;
  score_buffer held_;
  bool failed_ = false;
  int error_number_ = 0;
};

// The whole score of `job`, read again without a word where that fails.
bool read_again(const score_job& job, std::string& score) {
  std::unique_ptr<standard_input> input = open_score_file(job.score_file, true);
  if (input == nullptr) return false;
  score = read_whole(*input);
  return !input->failed();
}

// Makes `job`'s C# file as its score is read, in constant memory: from the
// score file a block at a time, or from standard input, which is held whole
// since it cannot be read again. A score that fails, or that ends in an
// unclosed block comment, is then read again whole, and today's whole-score
// code (make_csharp_source, unclosed_comment_warning) gives its message and
// its place, so that every message stays as it is; a score that changed in
// between is then made, or failed, as it is now. Returns the exit status.
int stream_csharp_of(const score_job& job, const csharp_names& names, reporter& report_to,
                     standard_output& output, csharp_string_limits& limits) {
  const bool from_file = !job.score_file.empty();
  std::string score;  // standard input's, or the score read again
  if (!from_file) {
    const int failed = read_score_of(job, report_to, score);
    if (failed != 0) return failed;
  }
  try {
    csharp_output file(job.output_file);
    csharp_source_stream stream(reporter::name_of(job), names, file);
    if (from_file) {
      std::unique_ptr<standard_input> input = open_score_file(job.score_file, true);
      if (input == nullptr) return report_to.unreadable(job, errno);
      const std::size_t size = read_block_size(*input);
      memory_block block(size, true);
      auto* const bytes = reinterpret_cast<unsigned char*>(block.data());
      while (const std::size_t count = input->read(bytes, size)) {
        if (!stream.take(bytes, count)) break;
      }
      if (input->failed()) return report_to.unreadable(job, input->errno_value());
    } else {
      stream.take(reinterpret_cast<const unsigned char*>(score.data()), score.size());
    }
    const csharp_source_stream::outcome outcome = stream.finish();
    if (outcome == csharp_source_stream::outcome::failed) {
      // Its message, from the whole score.
      if (from_file) {
        const int failed = read_score_of(job, report_to, score);
        if (failed != 0) return failed;
      }
      return write_csharp_of(job, names, score, report_to, output);
    }
    if (outcome == csharp_source_stream::outcome::made_with_open_comment &&
        (!from_file || read_again(job, score))) {
      csharp_error warning;
      if (unclosed_comment_warning(score, warning)) reporter::warning(job, warning);
      std::string().swap(score);
    }
    const std::string limit = limits.add(stream.value_size(), stream.literal_count());
    if (!limit.empty()) reporter::string_limit(job, limit);
    if (!file.close(output)) return report_to.unwritable(job.output_file, errno);
    return 0;
  } catch (const std::bad_alloc&) {
    return report_to.out_of_memory(job, false);
  }
}

// Every score's names and their constants, in `names`, with `usable` false
// for each score whose names fail. Returns the exit status.
int resolve_all_names(const command_line& options, reporter& report_to,
                      std::vector<csharp_names>& names, std::vector<bool>& usable) {
  int status = 0;
  names.resize(options.jobs.size());
  usable.assign(options.jobs.size(), true);
  std::map<std::string, std::size_t> constants;  // each constant's first score
  for (std::size_t i = 0; i < options.jobs.size(); ++i) {
    const score_job& job = options.jobs[i];
    name_flaw flaw;
    name_fault fault = resolve_names(job.names, job.score_file, names[i], flaw);
    if (fault != name_fault::none) {
      status = report_to.name_fault(job, fault, flaw, names[i]);
      usable[i] = false;
    } else {
      std::string constant = constant_name(names[i]);
      auto [first, added] = constants.emplace(constant, i);
      if (!added) {
        status = report_to.duplicate(options.jobs[first->second], job, constant);
        usable[i] = false;
      }
    }
    // On the command line, the first wrong name ends the run.
    if (status != 0 && !report_to.for_msbuild()) return status;
  }
  return status;
}

}  // namespace

int generate_csharp_files(const command_line& options, standard_output& output) {
  reporter report_to(options);

  // Every score's names first: nothing is read or written for a wrong one.
  std::vector<csharp_names> names;
  std::vector<bool> usable;
  int status = 0;
  try {
    status = resolve_all_names(options, report_to, names, usable);
  } catch (const std::bad_alloc&) {
    return report_to.names_out_of_memory();
  }
  if (status != 0 && !report_to.for_msbuild()) return status;

  // Then each score's C# file, one score at a time: a score that fails, or
  // does not fit, leaves the others to be made.
  csharp_string_limits limits;
  for (std::size_t i = 0; i < options.jobs.size(); ++i) {
    if (!usable[i]) continue;
    const int failed = stream_csharp_of(options.jobs[i], names[i], report_to, output, limits);
    if (failed != 0) status = failed;
  }
  return status;
}

}  // namespace score2cs
