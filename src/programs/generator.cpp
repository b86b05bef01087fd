#include "generator.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include "csharp_source.hpp"
#include "program_errors.hpp"
#include "stdio_streams.hpp"

namespace score2cs {

int generate_csharp_file(const command_line& options, standard_input& input,
                         const std::string& input_name, standard_output& output) {
  const std::string score_name = options.score_file.empty() ? "<stdin>" : options.score_file;
  std::string score;
  std::vector<unsigned char> block(1 << 16);
  while (std::size_t count = input.read(block.data(), block.size()))
    score.append(reinterpret_cast<const char*>(block.data()), count);
  if (input.failed()) return report(input_name, input.errno_value());

  std::string source;
  csharp_error error;
  if (!make_csharp_source(score, score_name, options.names, source, error)) {
    // The form that MSBuild and IDEs show in their error lists.
    std::fprintf(stderr, "%s(%zu): error %.*s: %s\n", score_name.c_str(), error.line,
                 static_cast<int>(error.code.size()), error.code.data(), error.message.c_str());
    return exit_failure;
  }

  if (options.output_file.empty()) {
    if (!output.write(source.data(), source.size()) || !output.close())
      return report("standard output", errno);
    return 0;
  }
  replacing_output file;
  if (!file.open(options.output_file) || !file.write(source.data(), source.size()) ||
      !file.close()) {
    return report(options.output_file, errno);
  }
  return 0;
}

}  // namespace score2cs
