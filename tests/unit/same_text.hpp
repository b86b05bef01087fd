// Two converted texts compared for a test, a failure showing where they
// part: GoogleTest's own message for two strings of many lines holds a diff
// whose work grows with the product of their line counts, which a score of
// megabytes makes too much for memory.
#ifndef SCORE2CS_SAME_TEXT_HPP
#define SCORE2CS_SAME_TEXT_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

inline testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(parted.first - actual.begin());
  const std::size_t from = at < 20 ? 0 : at - 20;
  return testing::AssertionFailure()
         << "the texts (" << actual.size() << " and " << expected.size() << " bytes) part at byte "
         << at << ": " << testing::PrintToString(actual.substr(from, 60)) << ", not "
         << testing::PrintToString(expected.substr(from, 60));
}

#endif
