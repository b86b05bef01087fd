// How large a string the C# compilers take: the one home of these figures,
// and of the warnings that --generate and the page give by them.
#ifndef SCORE2CS_CSHARP_LIMITS_HPP
#define SCORE2CS_CSHARP_LIMITS_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace score2cs {

// Every string literal that a program uses is stored once in its assembly's
// user-string heap, in UTF-16, and each must start in the heap's first
// 16 MiB: a string of this many characters, and one short literal after it,
// is the most that builds (measured with a constant of --generate's and a
// program that uses it), or the compiler fails with CS8103 (mcs: "No
// logical space left to create more user strings").
constexpr std::uint64_t csharp_strings_mcs = 8388598;
constexpr std::uint64_t csharp_strings_roslyn = 8388604;

// Past this many characters of scores, little room is left for the
// program's own strings: warned of.
constexpr std::uint64_t csharp_user_string_characters = 8000000;

// The longest string that Roslyn writes (2^28 - 1 characters, the most that
// a blob of the assembly holds in UTF-16); it crashes on a longer constant.
constexpr std::uint64_t csharp_longest_string = 268435455;

// The most literals joined by + that mcs takes in one expression: past
// them it overflows its stack ("Internal compiler error"). Roslyn takes more.
constexpr std::uint64_t csharp_mcs_literals = 16289;

constexpr std::string_view warning_string_limit = "S2C006";

// Why the compilers may not take one string of `characters` UTF-16 units
// written as `literals` literals joined by +, named `what` ("the
// constant"); empty where they take it. One warning at most: the longest
// string that Roslyn writes, else the room of a program's strings, else
// mcs's literals, which are warned of only within the others (their remedy
// covers them).
std::string csharp_string_warning(std::string_view what, std::uint64_t characters,
                                  std::uint64_t literals);

// The strings of a run's constants, one after another: a warning for a
// constant that the compilers may not take alone, and one for the constant
// with which the run's constants together pass the room of one program's
// strings, unless one was warned of alone.
class csharp_string_limits {
 public:
  // The warning of the next constant, or empty.
  std::string add(std::uint64_t characters, std::uint64_t literals);

 private:
  std::uint64_t total_ = 0;
  bool warned_alone_ = false;
};

}  // namespace score2cs

#endif
