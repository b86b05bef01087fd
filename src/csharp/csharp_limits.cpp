#include "csharp_limits.hpp"

#include "csharp_source.hpp"

namespace score2cs {
namespace {

std::string shared_limit() {
  return std::to_string(csharp_user_string_characters) + ": the strings of one C# program share " +
         std::to_string(csharp_strings_mcs) + " characters with mcs and " +
         std::to_string(csharp_strings_roslyn) + " with Roslyn, which then fail with CS8103";
}

std::string remedy(const char* what, const char* it) {
  return std::string("embed ") + what + " as a resource (EmbeddedResource) and read " + it +
         " at run time";
}

}  // namespace

std::string csharp_string_warning(std::string_view what, std::uint64_t characters,
                                  std::uint64_t literals) {
  const std::string subject = std::string(what) + " has " + std::to_string(characters);
  if (characters > csharp_longest_string) {
    return subject + " characters, more than the " + std::to_string(csharp_longest_string) +
           " of the longest string that Roslyn writes (it crashes on it); " +
           remedy("the score", "it");
  }
  if (characters > csharp_user_string_characters)
    return subject + " characters, more than " + shared_limit() + "; " + remedy("the score", "it");
  if (literals > csharp_mcs_literals) {
    return std::string(what) + " has " + std::to_string(literals) +
           " literals joined by +, more than the " + std::to_string(csharp_mcs_literals) +
           " that mcs takes in one expression (it fails with an internal compiler error); "
           "build it with Roslyn (csc, dotnet build), or take the C# file that "
           "score2cs --generate makes, whose literals hold " +
           std::to_string(csharp_literal_size) + " bytes each";
  }
  return {};
}

std::string csharp_string_limits::add(std::uint64_t characters, std::uint64_t literals) {
  std::string warning = csharp_string_warning("the constant", characters, literals);
  warned_alone_ = warned_alone_ || !warning.empty();
  const bool was_within = total_ <= csharp_user_string_characters;
  total_ += characters;
  if (warning.empty() && !warned_alone_ && was_within && total_ > csharp_user_string_characters) {
    warning = "with this score, the constants of the run's scores have " + std::to_string(total_) +
              " characters together, more than " + shared_limit() + "; " +
              remedy("the largest scores", "them");
  }
  return warning;
}

}  // namespace score2cs
