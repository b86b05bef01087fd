#include "declaration_frame.hpp"

namespace score2cs {
namespace {

constexpr std::string_view prompt =
    "paste in your score and then hit RETURN and type CTRL-Z and then CTRL-D followed by "
    "RETURN\n";
constexpr std::string_view start_banner =
    "-------------- C# formatted plovik score start --------------\n";
constexpr std::string_view declaration_start = "string score = \"";
constexpr std::string_view declaration_end = ";";
constexpr std::string_view end_banner =
    "\n-------------- C# formatted plovik score end --------------\n";

}  // namespace

declaration_frame frame_of(output_form form) {
  const std::string start(declaration_start), end(declaration_end);
  switch (form) {
    case output_form::session:
      return {prompt, std::string(start_banner) + start, end + std::string(end_banner)};
    case output_form::declaration_line:
      return {{}, start, end + "\n"};
    case output_form::declaration:
    default:
      return {{}, start, end};
  }
}

}  // namespace score2cs
