// The Unicode data that unicode_tables.cs writes into unicode_tables.cpp
// from .NET's own; unicode.hpp asks it.
#ifndef SCORE2CS_UNICODE_TABLES_HPP
#define SCORE2CS_UNICODE_TABLES_HPP

#include <cstddef>
#include <cstdint>

namespace score2cs {

// From `first` on, up to the next run's first, code points have `category`
// (.NET's UnicodeCategory numbering).
struct unicode_category_run {
  std::uint32_t first;
  std::uint8_t category;
};

// A BMP character and its simple upper case.
struct unicode_case_pair {
  std::uint16_t from;
  std::uint16_t upper;
};

extern const unicode_category_run unicode_category_runs[];
extern const std::size_t unicode_category_run_count;
extern const unicode_case_pair unicode_upper_cases[];
extern const std::size_t unicode_upper_case_count;

}  // namespace score2cs

#endif
