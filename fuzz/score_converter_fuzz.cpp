// Fuzzes the converter with properties that hold for every score: the result
// does not depend on how the input is split or where the text's chunks end,
// the text is well-formed C# literals, and for scores without comments it
// decodes to the score's lines, and blocks converted ahead change nothing. And --generate's C#
// file: made for every UTF-8 score whose literals C# reads, with literals that read back exactly.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.hpp"
#include "comment_removal.hpp"
#include "csharp_source.hpp"
#include "score_buffer.hpp"
#include "score_converter.hpp"
#include "score_map.hpp"

#if SCORE2CS_SIMDE_KERNEL
#include "avx512_kernel_simde.hpp"
#endif

namespace {

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// Hands out the score in pieces of 1 to 97 bytes, chosen by a generator
// seeded from the score itself.
class scattered_source final : public score2cs::byte_source {
 public:
  explicit scattered_source(std::string_view bytes) : rest_(bytes), state_(bytes.size() + 1) {
    for (unsigned char byte : bytes.substr(0, 8))
      state_ = state_ * 131 + byte;
  }
  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    std::size_t count = 1 + static_cast<std::size_t>(state_ >> 33) % 97;
    if (count > capacity) count = capacity;
    if (count > rest_.size()) count = rest_.size();
    rest_.copy(reinterpret_cast<char*>(buffer), count);
    rest_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view rest_;
  std::uint64_t state_;
};

// Converts the score in random pieces, into a buffer that already holds
// nearly a chunk of filler, so that the text meets a chunk boundary within
// its first bytes; returns the text without the filler.
std::string convert_scattered(std::string_view score) {
  scattered_source source(score);
  score2cs::byte_reader reader(source);
  score2cs::score_buffer text;
  const std::string filler(score2cs::score_buffer::first_chunk_size - score.size() % 97 - 1, 'f');
  text.append(filler.data(), filler.size());
  score2cs::convert_score(reader, text);
  return text.to_string().substr(filler.size());
}

// The score in blocks of 1 to 61 bytes, each converted ahead, when the
// converter asks, from the state that the byte before it suggests, or on
// every third block the other one: the converter takes what starts from
// its own state and converts the rest itself.
class guessed_blocks final : public score2cs::block_source, public score2cs::conversions_ahead {
 public:
  explicit guessed_blocks(std::string_view score) : score_(score) {}
  const unsigned char* next_block(std::size_t& count) override {
    begin_ += count_;
    count_ = std::min<std::size_t>(score_.size() - begin_, 1 + (begin_ * 7 + count_) % 61);
    count = count_;
    ++blocks_;
    return bytes() + begin_;
  }
  const score2cs::block_conversion* conversion_of(const unsigned char* block) override {
    const bool after_break =
        begin_ != 0 && (score_[begin_ - 1] == '\n' || score_[begin_ - 1] == '\r');
    const bool guess = blocks_ % 3 == 0 ? !after_break : after_break;
    done_ = score2cs::convert_block_ahead(block, count_, guess, guess, text_, sizeof text_,
                                          score2cs::best_text_kernel().run);
    return &done_;
  }

 private:
  const unsigned char* bytes() const {
    return reinterpret_cast<const unsigned char*>(score_.data());
  }
  std::string_view score_;
  std::size_t begin_ = 0;
  std::size_t count_ = 0;
  std::size_t blocks_ = 0;
  char text_[4096];
  score2cs::block_conversion done_;
};

std::string convert_guessed(std::string_view score) {
  guessed_blocks blocks(score);
  score2cs::byte_reader reader(blocks);
  score2cs::score_buffer text;
  score2cs::convert_score(reader, text, &blocks);
  return text.to_string();
}

// The values of the C# literals that `text` holds (the declaration puts a
// double quote in front of it), checking their form on the way.
std::vector<std::string> decode_literals(const std::string& text) {
  require(text.find('\r') == std::string::npos, "no carriage return in the text");
  std::vector<std::string> values;
  if (text == "\"") return values;
  std::string source = "\"" + text;
  std::size_t begin = 0;
  for (;;) {
    std::size_t line_end = source.find('\n', begin);
    bool last = line_end == std::string::npos;
    std::string_view line(source.data() + begin, (last ? source.size() : line_end) - begin);
    std::string_view closing = last ? "\"" : "\" +";
    require(line.size() >= 1 + closing.size() && line.front() == '"' &&
                line.substr(line.size() - closing.size()) == closing,
            "each output line is one literal, followed by a plus sign on all but the last");
    std::string_view body = line.substr(1, line.size() - 1 - closing.size());
    require(!body.empty() && body.back() == ' ', "every literal ends with a space");
    std::string value;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '"') {
        require(i > 0 && body[i - 1] == '\\', "every double quote is escaped");
        value.back() = '"';
      } else {
        value += body[i];
      }
    }
    values.push_back(value);
    if (last) return values;
    begin = line_end + 1;
  }
}

// What a score without comments must decode to: its non-empty lines, each
// followed by a space.
std::vector<std::string> expected_lines(std::string_view score) {
  std::vector<std::string> lines;
  std::string line;
  for (char byte : score) {
    if (byte == '\n' || byte == '\r') {
      if (!line.empty()) lines.push_back(line + ' ');
      line.clear();
    } else {
      line += byte;
    }
  }
  if (!line.empty()) lines.push_back(line + ' ');
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view score(reinterpret_cast<const char*>(data), size);
  std::string text = score2cs::convert_score(score);

  // Every text kernel this processor runs gives the same text as the scalar
  // one, which defines them; so does the AVX-512 kernel built against SIMDe.
  static const std::vector<score2cs::named_text_kernel> kernels = [] {
    std::vector<score2cs::named_text_kernel> all = score2cs::runnable_text_kernels();
#if SCORE2CS_SIMDE_KERNEL
    all.push_back(score2cs::avx512_kernel_through_simde());
#endif
    return all;
  }();
  std::string by_scalar = score2cs::convert_score(score, 0, kernels.front().run);
  for (const score2cs::named_text_kernel& kernel : kernels) {
    if (score2cs::convert_score(score, 0, kernel.run) != by_scalar) {
      std::fprintf(stderr, "property broken: the %s kernel gives the scalar kernel's text\n",
                   kernel.name);
      std::abort();
    }
  }
  require(text == by_scalar, "the fastest kernel gives the scalar kernel's text");
  require(score2cs::convert_score(score, 1) == text, "one byte at a time gives the same text");
  require(convert_scattered(score) == text, "random pieces and chunk boundaries change nothing");
  require(score2cs::convert_score_streamed(score, 1 + size % 61) == text,
          "streamed through a small buffer, as a file is, the text is the same");
  require(convert_guessed(score) == text,
          "blocks converted ahead from right and wrong guesses give the same text");
  require(text.size() <= 4 * size + 1, "at most four bytes of text per score byte, and a quote");

  // Its comments removed ahead, in blocks of any size, by every runnable
  // kernel's removal, what stays converts to the same text.
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
    const std::string kept =
        score2cs::remove_comments(score, 1 + size % 97, score2cs::comment_removal_of(kernel.name));
    if (score2cs::convert_score(kept, 0, kernels.front().run) != by_scalar) {
      std::fprintf(stderr, "property broken: what the %s removal keeps converts alike\n",
                   kernel.name);
      std::abort();
    }
  }

  // Mapped, a byte at a time, the text is the same, and the lines are those
  // that the score's CR LF, lone CR and LF make.
  score2cs::score_map map(score);
  std::string mapped;
  score2cs::convert_and_map(score, mapped, map);
  require(mapped == text, "a mapped conversion gives the same text");
  score2cs::score_buffer held(score2cs::text_size_bound(score));
  score2cs::score_map held_map(score);
  score2cs::convert_and_map(score, held, held_map);
  require(held.whole() == text, "a buffer of the most text a score gives holds it in one piece");
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < size; ++i)
    breaks += score[i] == '\n' || (score[i] == '\r' && (i + 1 == size || score[i + 1] != '\n'));
  const bool ends_in_break = size != 0 && (score.back() == '\n' || score.back() == '\r');
  require(map.line_count() == breaks + (size != 0 && !ends_in_break ? 1 : 0),
          "the map counts the score's lines");
  require(size == 0 || map.line_of(size - 1) == breaks + (ends_in_break ? 0 : 1),
          "the last byte stands on the last line");
  require(map.line_of_text(text.size()) <= breaks + 1, "text comes from the score's lines");

  std::vector<std::string> values = decode_literals(text);
  bool has_comment =
      score.find("//") != std::string_view::npos || score.find("/*") != std::string_view::npos;
  if (!has_comment)
    require(values == expected_lines(score), "a score without comments decodes to its lines");

  std::u16string value;
  std::size_t error_at = 0;
  std::string error;
  if (score2cs::csharp_value_of(text, value, error_at, error)) {
    require(value.size() <= text.size(), "a value has no more characters than its literals");
    std::u16string read_back;
    std::string literals = score2cs::csharp_literals(value, "", 5);
    require(score2cs::csharp_value_of(std::string_view(literals).substr(1), read_back, error_at,
                                      error) &&
                read_back == value,
            "the generated literals read back as the value");
  } else {
    require(error_at <= text.size() && !error.empty(), "a rejected text says where and why");
  }
  score2cs::csharp_error failure;
  std::string source;
  if (!score2cs::make_csharp_source(score, "fuzz.score", score2cs::csharp_names{"", "S", "M"},
                                    source, failure)) {
    // A score in another encoding (UTF-16, UTF-32) is refused whole, with no line.
    require(
        !failure.code.empty() && (failure.line >= 1 || failure.code == score2cs::error_not_utf8),
        "a failure names a code, and a line unless it is the score's encoding");
  }
  return 0;
}
