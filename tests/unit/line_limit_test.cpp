#include "line_limit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::size_t first_full_line(std::size_t limit, const std::vector<std::string>& reads) {
  score2cs::line_limit_watch watch(limit);
  for (const std::string& read : reads)
    watch.take(reinterpret_cast<const unsigned char*>(read.data()), read.size());
  return watch.first_full_line();
}

TEST(LineLimitWatch, NamesTheFirstLineThatReachedTheLimit) {
  const std::string full(4095, 'a');
  const std::string under(4094, 'a');
  struct {
    std::vector<std::string> reads;
    std::size_t line;
  } cases[] = {
      {{under + "\n", under + "\n"}, 0},
      {{"x\n", "\n", full + "\n", full + "\n"}, 3},  // blank lines count
      {{full}, 1},                                   // no line feed after it
      {{"x\n" + under, "a\n"}, 2},                   // a line split between reads
      {{"x\n" + under.substr(0, 10), under.substr(10), "\n"}, 0},
      {{std::string(5000, 'b')}, 1},
      {{"\r" + under}, 1},  // only a line feed ends a line
      {{}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_full_line(4095, c.reads), c.line);
}

TEST(LineLimitWatch, KeepsItsLimit) {
  EXPECT_EQ(score2cs::line_limit_watch(1023).limit(), 1023u);
  EXPECT_EQ(first_full_line(3, {"ab\nabc\n"}), 2u);
}

}  // namespace
