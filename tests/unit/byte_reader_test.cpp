#include "byte_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using score2cs::byte_reader;
using score2cs::byte_source;
using score2cs::string_source;

// Counts how often the reader asks its source for more.
class counting_source final : public byte_source {
 public:
  explicit counting_source(std::string_view bytes) : inner_(bytes, 2) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    ++reads;
    return inner_.read(buffer, capacity);
  }
  int reads = 0;

 private:
  string_source inner_;
};

TEST(ByteReader, HandsOutEveryByteValueThenEnd) {
  std::string bytes;
  for (int byte = 255; byte >= 0; --byte)
    bytes += static_cast<char>(byte);
  string_source source(bytes, 5);
  byte_reader reader(source);
  for (int byte = 255; byte >= 0; --byte)
    ASSERT_EQ(reader.next(), byte);
  EXPECT_EQ(reader.next(), byte_reader::end_of_input);
}

TEST(ByteReader, AsksTheSourceNoMoreOnceItHasEnded) {
  counting_source source("abc");
  byte_reader reader(source);
  while (reader.next() != byte_reader::end_of_input) {
  }
  int reads = source.reads;
  EXPECT_EQ(reader.next(), byte_reader::end_of_input);
  EXPECT_FALSE(reader.skip_past('x'));
  EXPECT_EQ(source.reads, reads);
}

TEST(ByteReader, SkipPastSearchesAcrossRefills) {
  string_source source("abcdefg*hij", 2);
  byte_reader reader(source);
  EXPECT_EQ(reader.next(), 'a');
  ASSERT_TRUE(reader.skip_past('*'));
  EXPECT_EQ(reader.next(), 'h');
  // The byte sought can be the first of a fresh block.
  string_source edge("ab*c", 2);
  byte_reader edge_reader(edge);
  EXPECT_EQ(edge_reader.next(), 'a');
  EXPECT_EQ(edge_reader.next(), 'b');
  ASSERT_TRUE(edge_reader.skip_past('*'));
  EXPECT_EQ(edge_reader.next(), 'c');
  EXPECT_FALSE(edge_reader.skip_past('*'));
}

TEST(ByteReader, CountsTheBytesConsumedAcrossRefills) {
  string_source source("abcdefg*hij", 3);
  byte_reader reader(source);
  EXPECT_EQ(reader.offset(), 0u);
  reader.next();
  EXPECT_EQ(reader.offset(), 1u);
  ASSERT_TRUE(reader.skip_past('*'));
  EXPECT_EQ(reader.offset(), 8u);
  reader.next();
  reader.unget();
  EXPECT_EQ(reader.offset(), 8u);
  while (reader.next() != byte_reader::end_of_input) {
  }
  EXPECT_EQ(reader.offset(), 11u);
}

}  // namespace
