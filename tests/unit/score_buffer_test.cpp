#include "score_buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using score2cs::score_buffer;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(ScoreBuffer, KeepsBytesInOrderAcrossChunks) {
  // Enough for the doubling chunks and several of the largest size.
  const std::string bytes = pattern(5 * score_buffer::largest_chunk_size + 12345);
  score_buffer buffer;
  std::size_t at = 0;
  for (std::size_t step = 1; at < bytes.size(); step = step * 3 % 65521 + 1) {
    std::size_t count = std::min(step, bytes.size() - at);
    if (count % 2 == 0) {
      buffer.append(bytes.data() + at, count);
    } else {
      buffer.append(std::string_view(bytes).substr(at, count));
    }
    at += count;
  }
  EXPECT_EQ(buffer.size(), bytes.size());
  EXPECT_TRUE(buffer.to_string() == bytes);
}

TEST(ScoreBuffer, SingleBytesFillChunkAfterChunk) {
  const std::string bytes = pattern(3 * score_buffer::first_chunk_size + 1);
  score_buffer buffer;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    buffer.append(bytes.data() + i, 1);
  EXPECT_TRUE(buffer.to_string() == bytes);
}

TEST(ScoreBuffer, EmptyUntilAppended) {
  score_buffer buffer;
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.to_string(), "");
  buffer.append("", 0);
  EXPECT_TRUE(buffer.empty());
  buffer.append(std::string_view());
  EXPECT_TRUE(buffer.empty());
  buffer.append("x");
  EXPECT_EQ(buffer.size(), 1u);
}

// A range of the bytes, within a chunk or across chunks' ends.
TEST(ScoreBuffer, GivesARangeOfItsBytes) {
  const std::size_t first = score_buffer::first_chunk_size;
  const std::string bytes = pattern(4 * first);
  score_buffer buffer;
  buffer.append(bytes);
  const struct {
    std::size_t from, to;
  } ranges[] = {{0, 0},
                {5, 17},
                {first - 3, first + 3},
                {first, 3 * first + 1},
                {first + 1, 4 * first},
                {4 * first, 4 * first},
                {2, 4 * first - 2}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::to_string(range.from) + " to " + std::to_string(range.to));
    EXPECT_TRUE(buffer.to_string(range.from, range.to) ==
                bytes.substr(range.from, range.to - range.from));
  }
}

TEST(ScoreBuffer, WriteStopsAtTheFirstRefusal) {
  score_buffer buffer;
  const std::string bytes = pattern(3 * score_buffer::first_chunk_size);
  buffer.append(bytes.data(), bytes.size());
  int calls = 0;
  EXPECT_FALSE(buffer.write_to([&calls](const char*, std::size_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  std::size_t written = 0;
  EXPECT_TRUE(buffer.write_to([&written](const char*, std::size_t count) {
    written += count;
    return true;
  }));
  EXPECT_EQ(written, bytes.size());
}

}  // namespace
