#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "text_kernels.hpp"

namespace {

using score2cs::block_conversion;
using score2cs::named_text_kernel;

// A score handed out in blocks that end at the given offsets, in order
// (an empty block would end it: those that make one are left out).
class split_blocks final : public score2cs::block_source {
 public:
  split_blocks(const std::string& score, const std::vector<std::size_t>& ends) : score_(score) {
    for (const std::size_t end : ends) {
      if (end > (ends_.empty() ? 0 : ends_.back()) && end < score.size()) ends_.push_back(end);
    }
    ends_.push_back(score.size());
  }
  const unsigned char* next_block(std::size_t& count) override {
    const std::size_t begin = next_ == 0 ? 0 : ends_[next_ - 1];
    count = next_ < ends_.size() ? ends_[next_] - begin : 0;
    if (next_ < ends_.size()) ++next_;
    return reinterpret_cast<const unsigned char*>(score_.data()) + begin;
  }

 private:
  const std::string& score_;
  std::vector<std::size_t> ends_;
  std::size_t next_ = 0;
};

// Converts each block that the converter asks for ahead, from a guess that
// turns with each block (so that some are right and some wrong), with
// `kernel`, into a text buffer of `room` bytes.
class guessing_ahead final : public score2cs::conversions_ahead {
 public:
  guessing_ahead(const score2cs::byte_reader& reader, score2cs::text_kernel kernel,
                 std::size_t room, unsigned first_guess)
      : reader_(reader), kernel_(kernel), text_(room), guess_(first_guess) {}
  const block_conversion* conversion_of(const unsigned char* block) override {
    const unsigned guess = guess_++ % 4;
    done_ = score2cs::convert_block_ahead(
        block, static_cast<std::size_t>(reader_.buffered_end() - block), (guess & 1) != 0,
        (guess & 2) != 0, text_.data(), text_.size(), kernel_);
    return &done_;
  }

 private:
  const score2cs::byte_reader& reader_;
  score2cs::text_kernel kernel_;
  std::vector<char> text_;
  unsigned guess_;
  block_conversion done_;
};

// The text of `score` split at `ends`, with conversions ahead, held and
// streamed through a small chunk.
struct converted {
  std::string held, streamed;
};
converted convert_ahead(const std::string& score, const std::vector<std::size_t>& ends,
                        score2cs::text_kernel kernel, std::size_t room, unsigned first_guess) {
  converted out;
  for (const bool streamed : {false, true}) {
    split_blocks blocks(score, ends);
    score2cs::byte_reader reader(blocks);
    guessing_ahead ahead(reader, kernel, room, first_guess);
    if (streamed) {
      std::string text;
      score2cs::streamed_buffer buffer(
          [&text](const char* bytes, std::size_t count) { text.append(bytes, count); }, 1024);
      score2cs::convert_score(reader, buffer, &ahead);
      buffer.write_rest_to([&text](const char* bytes, std::size_t count) {
        text.append(bytes, count);
        return true;
      });
      out.streamed = text;
    } else {
      score2cs::score_buffer buffer;
      score2cs::convert_score(reader, buffer, &ahead);
      out.held = buffer.to_string();
    }
  }
  return out;
}

class ConversionAhead : public testing::Test {
 protected:
  void TearDown() override { score2cs::pin_text_kernel(kernels.back().name); }
  const std::vector<named_text_kernel> kernels = score2cs::runnable_text_kernels();
};

// Whatever is guessed, at every split, through every kernel, the text is
// the one that converting the score whole gives.
TEST_F(ConversionAhead, GivesTheTextOfTheWholeAtEverySplitWithEveryGuess) {
  const std::string scores[] = {"",
                                "a",
                                "a\nb",
                                "a\r\nb",
                                "a\rb\r\r\n\nc",
                                "\n\n\nfirst after blank lines\n",
                                "a\n\n\n\n\nb\n",
                                "x / y / z\n",
                                "a/\nb",
                                "a/",
                                "/",
                                "a//line\nb",
                                "a// line to the end",
                                "a/*block*/b",
                                "a/* spans\n\nlines */\nb",
                                "a/* never closed",
                                "a/* ends **/b",
                                "a/* star * slash */b/*/*/c",
                                "say \"hi\" \"\" \"\\\"\n",
                                "\"/*\"*/\"//\"\n",
                                "// only\n/* comments */\n// here",
                                "/**/",
                                "\r\n\r\n"};
  for (const named_text_kernel& kernel : kernels) {
    ASSERT_TRUE(score2cs::pin_text_kernel(kernel.name));
    for (const std::string& score : scores) {
      const std::string expected = score2cs::convert_score(score);
      for (std::size_t split = 0; split <= score.size(); ++split) {
        for (unsigned guess = 0; guess < 4; ++guess) {
          SCOPED_TRACE(std::string(kernel.name) + ": " + testing::PrintToString(score) +
                       " split at " + std::to_string(split) + ", guess " + std::to_string(guess));
          // One split, and one at every byte from there on.
          std::vector<std::size_t> every;
          for (std::size_t end = split; end < score.size(); ++end)
            every.push_back(end);
          for (const std::vector<std::size_t>& ends : {std::vector<std::size_t>{split}, every}) {
            const converted text = convert_ahead(score, ends, kernel.run, 4096, guess);
            EXPECT_EQ(text.held, expected);
            EXPECT_EQ(text.streamed, expected);
          }
        }
      }
    }
  }
}

// Random scores of the bytes that matter, in random blocks, with text
// buffers that the blocks' text may not fit.
TEST_F(ConversionAhead, GivesTheTextOfTheWholeForRandomScores) {
  std::mt19937 random(20261217);
  const char alphabet[] = {'a', ' ', '"', '/', '/', '*', '*', '\n', '\n', '\r'};
  for (int round = 0; round < 300; ++round) {
    std::string score;
    const std::size_t size = random() % 3000;
    for (std::size_t i = 0; i < size; ++i)
      score += alphabet[random() % sizeof alphabet];
    std::vector<std::size_t> ends;
    for (std::size_t end = random() % 200; end < size; end += 1 + random() % 400)
      ends.push_back(end);
    const std::string expected = score2cs::convert_score(score);
    for (const named_text_kernel& kernel : kernels) {
      ASSERT_TRUE(score2cs::pin_text_kernel(kernel.name));
      SCOPED_TRACE(std::string(kernel.name) + ": " + testing::PrintToString(score));
      const std::size_t room = random() % 2 == 0 ? 4096 : 600 + random() % 1000;
      const converted text = convert_ahead(score, ends, kernel.run, room, random() % 4);
      EXPECT_EQ(text.held, expected);
      EXPECT_EQ(text.streamed, expected);
    }
  }
}

// The converter takes a conversion where it is in the guessed state, at a
// block's start between two bytes of text, and nowhere else: a conversion
// that gives marked text shows where it was taken.
TEST_F(ConversionAhead, IsTakenWhereTheGuessIsRightOnly) {
  struct case_t {
    const char* score;
    std::size_t split;
    bool at_line_start, separator_held;
    const char* text;
  };
  const case_t cases[] = {
      // After text: neither.
      {"ab", 1, false, false, "a<b> \""},
      {"ab", 1, true, false, "ab \""},
      {"ab", 1, true, true, "ab \""},
      // After a line break that follows text: both.
      {"a\nb", 2, true, true, "a \"<b> \""},
      {"a\nb", 2, false, false, "a \" +\n\"b \""},
      // After blank lines at the start: at a line's start, nothing held.
      {"\n\nb", 2, true, false, "<b> \""},
      {"\n\nb", 2, true, true, "b \""},
      // After a comment, at a line's start.
      {"a/**/b", 5, true, false, "a<b> \""},
      {"a/**/b", 5, false, false, "ab \""},
      // Within a comment that the block closes: past its start.
      {"a/**/b", 4, true, false, "ab \""},
      // After a slash that opens no comment, whose follower the converter
      // read from the block: back at its start, in text.
      {"a/b", 2, false, false, "a/<b> \""},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.score)) + " split at " +
                 std::to_string(c.split));
    const std::string score = c.score;
    split_blocks blocks(score, {c.split});
    score2cs::byte_reader reader(blocks);
    struct marked final : score2cs::conversions_ahead {
      const unsigned char* second = nullptr;
      block_conversion done;
      const block_conversion* conversion_of(const unsigned char* block) override {
        return block == second ? &done : nullptr;
      }
    } ahead;
    ahead.second = reinterpret_cast<const unsigned char*>(score.data()) + c.split;
    const std::string text = "<" + score.substr(c.split) + ">";
    ahead.done.at_line_start = c.at_line_start;
    ahead.done.separator_held = c.separator_held;
    ahead.done.text = text.data();
    ahead.done.text_size = text.size();
    ahead.done.taken = score.size() - c.split;
    ahead.done.ends_at_line_start = false;
    ahead.done.ends_separator_held = false;
    score2cs::score_buffer buffer;
    score2cs::convert_score(reader, buffer, &ahead);
    EXPECT_EQ(buffer.to_string(), c.text);
  }
}

// What a block's conversion takes: up to a slash that may open a comment
// running past the block, or a slash at its end; all of it otherwise.
TEST_F(ConversionAhead, TakesWhatIsSureWhateverFollows) {
  struct case_t {
    const char* bytes;
    std::size_t taken;
    const char* text;
    bool ends_at_line_start, ends_separator_held;
  };
  const case_t cases[] = {
      {"ab", 2, "ab", false, false},        {"a\n", 2, "a \"", true, true},
      {"a\n\r\n", 4, "a \"", true, true},   {"a\"b", 3, "a\\\"b", false, false},
      {"ab/", 2, "ab", false, false},       {"ab/*c", 2, "ab", false, false},
      {"ab/*c*", 2, "ab", false, false},    {"ab//c", 2, "ab", false, false},
      {"ab//c\nd", 7, "abd", false, false}, {"a/*c*/", 6, "a", true, false},
      {"a/b", 3, "a/b", false, false},      {"", 0, "", false, false},
  };
  for (const named_text_kernel& kernel : kernels) {
    for (const case_t& c : cases) {
      SCOPED_TRACE(std::string(kernel.name) + ": " + testing::PrintToString(std::string(c.bytes)));
      char out[4096];
      const std::string bytes = c.bytes;
      const block_conversion done =
          score2cs::convert_block_ahead(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), false, false, out, sizeof out, kernel.run);
      EXPECT_EQ(done.taken, c.taken);
      EXPECT_EQ(std::string(done.text, done.text_size), c.text);
      if (c.taken != 0) {
        EXPECT_EQ(done.ends_at_line_start, c.ends_at_line_start);
        EXPECT_EQ(done.ends_separator_held, c.ends_separator_held);
      }
    }
  }
}

}  // namespace
