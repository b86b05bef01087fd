#include "score_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
    if (count == 1) {
      buffer.append(bytes[at]);
    } else {
      buffer.append(bytes.data() + at, count);
    }
    at += count;
  }
  EXPECT_EQ(buffer.size(), bytes.size());
  EXPECT_TRUE(buffer.to_string() == bytes);
}

TEST(ScoreBuffer, SingleBytesFillChunkAfterChunk) {
  const std::string bytes = pattern(3 * score_buffer::first_chunk_size + 1);
  score_buffer buffer;
  for (char byte : bytes)
    buffer.append(byte);
  EXPECT_TRUE(buffer.to_string() == bytes);
}

TEST(ScoreBuffer, EmptyUntilAppended) {
  score_buffer buffer;
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.to_string(), "");
  buffer.append("", 0);
  EXPECT_TRUE(buffer.empty());
  buffer.append('x');
  EXPECT_EQ(buffer.size(), 1u);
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

TEST(StreamedBuffer, WritingInPlaceDrainsANearlyFullChunk) {
  // Written in place in steps that leave less free space each time, as the
  // converter's do: each drain takes the bytes in order, the chunk is whole
  // again after it, and the rest comes out at the end.
  const std::size_t chunk = 4096;
  const std::string bytes = pattern(10 * chunk + 17);
  std::string drained;
  std::vector<std::size_t> drains;
  score2cs::streamed_buffer buffer(
      [&](const char* data, std::size_t count) {
        drained.append(data, count);
        drains.push_back(count);
      },
      chunk);
  buffer.append(bytes[0]);
  std::size_t at = 1;
  while (at < bytes.size()) {
    const std::size_t count = std::min(buffer.free_size() / 3 + 1, bytes.size() - at);
    std::memcpy(buffer.free_space(), bytes.data() + at, count);
    buffer.written(count);
    at += count;
    EXPECT_GE(buffer.free_size(), chunk / 8);
    EXPECT_EQ(buffer.size(), at);
  }
  buffer.write_rest_to([&drained](const char* data, std::size_t count) {
    drained.append(data, count);
    return true;
  });
  EXPECT_TRUE(drained == bytes);
  ASSERT_FALSE(drains.empty());
  for (std::size_t count : drains)
    EXPECT_GT(count, chunk - chunk / 8);
}

}  // namespace
