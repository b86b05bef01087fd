// How the console program fails: one line on standard error, as cat does,
// and an exit status that tells what went wrong.
#ifndef SCORE2CS_PROGRAM_ERRORS_HPP
#define SCORE2CS_PROGRAM_ERRORS_HPP

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace score2cs {

// What messages call the score when it comes from standard input.
constexpr std::string_view standard_input_name = "standard input";

constexpr int exit_failure = 1;  // reading or writing failed, or the score cannot be used
constexpr int exit_usage = 2;    // a wrong command line

// "score2cs: what: reason" for a failure that errno explains.
inline int report(const std::string& what, int error_number) {
  std::fprintf(stderr, "score2cs: %s: %s\n", what.c_str(),
               error_number != 0 ? std::strerror(error_number) : "input/output error");
  return exit_failure;
}

}  // namespace score2cs

#endif
