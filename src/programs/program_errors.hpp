// How the console program fails: one line on standard error, as cat does,
// and an exit status that tells what went wrong; and the words that every
// message uses for a name and for errno.
#ifndef SCORE2CS_PROGRAM_ERRORS_HPP
#define SCORE2CS_PROGRAM_ERRORS_HPP

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace score2cs {

// What messages call the score when it comes from standard input.
constexpr std::string_view standard_input_name = "standard input";

constexpr int exit_failure = 1;  // reading or writing failed, or the score cannot be used
constexpr int exit_usage = 2;    // a wrong command line

// A name as messages quote it: 'name', each character that does not show
// (a control or format character, a line or paragraph separator, one not
// assigned) as U+XXXX, so that it neither hides nor breaks the message's
// line. Bytes that are not UTF-8 stay as they are.
std::string quoted(std::string_view text);

// What errno says, or "input/output error" where a failure left it unset.
inline std::string error_text(int error_number) {
  return error_number != 0 ? std::strerror(error_number) : "input/output error";
}

// "score2cs: message; see 'score2cs --help'" for a wrong command line.
inline int report_usage(const std::string& message) {
  std::fprintf(stderr, "score2cs: %s; see 'score2cs --help'\n", message.c_str());
  return exit_usage;
}

// "score2cs: what: reason" for a failure that errno explains.
inline int report(const std::string& what, int error_number) {
  std::fprintf(stderr, "score2cs: %s: %s\n", what.c_str(), error_text(error_number).c_str());
  return exit_failure;
}

// "score2cs: out of memory: what" for an allocation that failed, `what` (the
// pieces of it, joined) saying what did not fit. Nothing is allocated on the
// way, since memory has just run out.
inline int report_out_of_memory(std::initializer_list<std::string_view> what) {
  std::fputs("score2cs: out of memory: ", stderr);
  for (std::string_view piece : what)
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  std::fputc('\n', stderr);
  return exit_failure;
}

}  // namespace score2cs

#endif
