// How large a string the C# compilers take: the one home of these figures,
// which --generate warns by and the page asks.
#ifndef SCORE2CS_CSHARP_LIMITS_HPP
#define SCORE2CS_CSHARP_LIMITS_HPP

#include <cstdint>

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

}  // namespace score2cs

#endif
