// How large a string the C# compilers take: the one home of these figures,
// which --generate warns by and the page asks.
#ifndef SCORE2CS_CSHARP_LIMITS_HPP
#define SCORE2CS_CSHARP_LIMITS_HPP

#include <cstdint>

namespace score2cs {

// Every string literal that a program uses is stored once in its assembly's
// user-string heap, in UTF-16, and each must start in the heap's first
// 16 MiB: about 8.4 million characters in all (8,388,604 with Roslyn and
// 8,388,598 with mcs before one short literal after it). Past this many
// characters of scores, little room is left for the program's own strings,
// and the compiler fails with CS8103 (mcs: "No logical space left to create
// more user strings").
constexpr std::uint64_t csharp_user_string_characters = 8000000;

// The longest string that Roslyn writes (2^28 - 1 characters, the most that
// a blob of the assembly holds in UTF-16); it crashes on a longer constant.
constexpr std::uint64_t csharp_longest_string = 268435455;

}  // namespace score2cs

#endif
