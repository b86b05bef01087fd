#include "descriptor_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using score2cs::descriptor_output;

// What `pieces` written in turn (0: a flush) make at the other end of a pipe.
std::string through_a_pipe(const std::vector<std::size_t>& pieces, std::string& expected) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::string got;
  std::thread reader([&] {
    char block[1 << 12];
    ssize_t count;
    while ((count = ::read(ends[0], block, sizeof block)) > 0)
      got.append(block, static_cast<std::size_t>(count));
    ::close(ends[0]);
  });
  descriptor_output output(ends[1]);
  for (std::size_t size : pieces) {
    if (size == 0) {
      EXPECT_TRUE(output.flush());
      continue;
    }
    std::string piece(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      piece[i] = static_cast<char>('a' + (expected.size() + i) % 23);
    expected += piece;
    EXPECT_TRUE(output.write(piece.data(), piece.size()));
  }
  EXPECT_TRUE(output.close());
  reader.join();
  return got;
}

TEST(DescriptorOutput, PiecesComeOutWholeAndInOrder) {
  constexpr std::size_t page = descriptor_output::written_as_it_is;
  constexpr std::size_t buffer = descriptor_output::buffer_size;
  std::vector<std::size_t> many_small(300, 700);  // past the first page, past the buffer
  many_small.insert(many_small.begin() + 150, 0);
  const std::vector<std::size_t> cases[] = {
      {91, 0},                          // a prompt
      {page - 1, 1, page},              // the first room full, then a chunk
      {page - 1, 2, 5},                 // the first room outgrown
      {10, 3 * page, 20, buffer, 7},    // chunks between small pieces
      {buffer - 1, 1, 1, page - 1, 0},  // one chunk, then small ones
      many_small,
  };
  for (const std::vector<std::size_t>& pieces : cases) {
    SCOPED_TRACE(::testing::PrintToString(pieces).substr(0, 80));
    std::string expected;
    const std::string got = through_a_pipe(pieces, expected);
    EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
  }
}

}  // namespace
