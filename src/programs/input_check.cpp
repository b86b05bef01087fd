#include "input_check.hpp"

#include <cstdio>

#include "program_errors.hpp"

namespace score2cs {

int check_input_end(const standard_input& input, const std::string& input_name,
                    std::size_t long_line) {
  int status = 0;
  if (input.failed()) status = report(input_name, input.errno_value());
  const std::size_t limit = input.line_limit();
  const std::size_t cut = limit != 0 ? long_line : 0;
  if (cut != 0) {
    std::string message = "score2cs: line " + std::to_string(cut) +
                          " reached the terminal's limit of " + std::to_string(limit) +
                          " bytes and may have been cut; give the score as a file: "
                          "score2cs < score.txt\n";
    std::fputs(message.c_str(), stderr);
    status = exit_failure;
  }
  return status;
}

}  // namespace score2cs
