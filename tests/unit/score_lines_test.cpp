#include "score_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using score2cs::long_line_finder;

// The first line that reached a limit, with the score taken whole and split
// at every place, a CR and its LF apart too.
std::vector<std::size_t> long_lines(const std::string& score, std::size_t limit) {
  std::vector<std::size_t> found;
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  for (std::size_t split = 0; split <= score.size(); ++split) {
    long_line_finder lines(limit);
    lines.take(bytes, split);
    lines.take(bytes + split, score.size() - split);
    found.push_back(lines.line());
  }
  return found;
}

// A terminal keeps a line's first `limit` bytes: the first line that reached
// that many may have been cut.
TEST(LongLineFinder, FirstLineThatReachedALimit) {
  const std::string full(4095, 'a');
  const std::string under(4094, 'a');
  const struct {
    std::string score;
    std::size_t limit;
    std::size_t line;
  } cases[] = {
      {under + "\n" + under + "\n", 4095, 0},
      {"x\n\n" + full + "\n" + full + "\n", 4095, 3},  // blank lines count
      {full, 4095, 1},                                 // no line feed after it
      {"x\n" + under + "a\n", 4095, 2},
      {std::string(5000, '/'), 4095, 1},  // comments count: the terminal cut the bytes
      {"", 4095, 0},
      {"ab\nabc\n", 3, 2},
      {"ab\r\nab\rabc", 3, 1},  // a CR before a LF counts as a byte of its line
      {"a\rb\r\nabc", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score.substr(0, 12) + ", limit " + std::to_string(c.limit));
    EXPECT_EQ(long_lines(c.score, c.limit), std::vector<std::size_t>(c.score.size() + 1, c.line));
  }
}

}  // namespace
