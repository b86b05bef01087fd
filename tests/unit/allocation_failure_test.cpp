// A C# file made while one allocation fails, the first, then the second, and
// so on until the run makes no more: each run either gives what a run without
// failures gives, or fails as out of memory, cleanly (the sanitizer build
// finds a leak or a bad access on the way). The global operator new is
// replaced here, so these tests are an executable of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "csharp_names.hpp"
#include "csharp_source.hpp"
#include "generator.hpp"
#include "standard_streams.hpp"

namespace {

// Allocations that succeed before the one that fails; negative: none fails.
std::atomic<long> allocations_left{-1};
std::atomic<bool> failure_came{false};

void* allocate(std::size_t size) {
  if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) == 0) {
    failure_came = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Runs `run` with allocation number `failing` (from 0) failing, and only
// that one; returns whether the run made that many allocations.
template <typename Run>
bool with_failing_allocation(long failing, Run run) {
  failure_came = false;
  allocations_left = failing;
  run();
  allocations_left = -1;
  return failure_came;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace {

using namespace std::string_literals;

// What make_csharp_source gives for a score.
struct made_source {
  bool made = false;
  std::string source;
  std::string code;
  std::size_t line = 0;
  std::size_t column = 0;
  std::vector<std::string> warnings;

  bool operator==(const made_source& other) const {
    return made == other.made && source == other.source && code == other.code &&
           line == other.line && column == other.column && warnings == other.warnings;
  }
};

made_source make(const std::string& score) {
  score2cs::csharp_names names;
  names.namespace_name = "App";
  names.member_name = "Tune";
  names.is_public = true;
  made_source result;
  score2cs::csharp_error error;
  std::vector<score2cs::csharp_error> warnings;
  result.made =
      score2cs::make_csharp_source(score, "tune.score", names, result.source, error, &warnings);
  result.code = std::string(error.code);
  result.line = error.line;
  result.column = error.column;
  for (const score2cs::csharp_error& warning : warnings)
    result.warnings.push_back(std::string(warning.code) + ": " + warning.message);
  return result;
}

// Several literals' worth of notes, quotes, comments, CR LF, and characters
// beyond ASCII and beyond the BMP.
std::string mixed_score() {
  std::string score;
  for (int i = 0; i < 600; ++i)
    score +=
        "voice \"lead\" c4 /* a\nnote */ d4 // end\r\n\xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E x/2\n";
  return score;
}

TEST(AllocationFailure, EachAllocationOfACsharpSourceFailingInTurn) {
  const std::string utf16 = "\xFF\xFEv\0o\0i\0c\0e\0 \0\"\0x\0\"\0\n\0"s;
  const struct {
    const char* what;
    std::string score;
  } cases[] = {
      {"UTF-8", mixed_score()},
      {"a block comment left open", mixed_score() + "/* never closed"},
      {"UTF-16", utf16},
      {"a backslash that C# refuses", mixed_score() + "a \\q b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const made_source expected = make(c.score);
    long failing = 0;
    for (;; ++failing) {
      made_source got;
      bool out_of_memory = false;
      const bool came = with_failing_allocation(failing, [&] {
        try {
          got = make(c.score);
        } catch (const std::bad_alloc&) {
          out_of_memory = true;
        }
      });
      if (!came) break;
      // Where a failure is caught (an optional buffer), the text must not change.
      if (!out_of_memory) {
        EXPECT_EQ(got, expected) << "allocation " << failing;
      }
    }
    EXPECT_GT(failing, 0) << "no allocation went through the replaced operator new";
  }
}

// Standard output, which a C# file written to its --output never sees.
class unused_output final : public score2cs::standard_output {
 public:
  bool write(const char*, std::size_t) override { return false; }
  bool flush() override { return false; }
  bool close() override { return false; }
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AllocationFailure, EachAllocationOfTheGeneratorFailingInTurn) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("score2cs-allocation-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path score = folder / "tune.score";
  const std::filesystem::path target = folder / "Tune.g.cs";
  {
    std::ofstream file(score, std::ios::binary);
    file << mixed_score();
  }
  score2cs::command_line options;
  options.action = score2cs::program_action::csharp_file;
  options.jobs.emplace_back();
  options.jobs.back().score_file = score.string();
  options.jobs.back().output_file = target.string();
  unused_output output;

  ASSERT_EQ(score2cs::generate_csharp_files(options, output), 0);
  const std::string expected = file_text(target);
  long failing = 0;
  for (;; ++failing) {
    std::filesystem::remove(target);
    int status = -1;
    testing::internal::CaptureStderr();
    const bool came = with_failing_allocation(
        failing, [&] { status = score2cs::generate_csharp_files(options, output); });
    const std::string said = testing::internal::GetCapturedStderr();
    if (!came) break;
    SCOPED_TRACE("allocation " + std::to_string(failing));
    if (status == 0) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(file_text(target), expected);
      EXPECT_EQ(names_in(folder), (std::vector<std::string>{"Tune.g.cs", "tune.score"}));
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(said.rfind("score2cs: out of memory: ", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      // No C# file, and no file half written beside it.
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"tune.score"});
    }
  }
  EXPECT_GT(failing, 0) << "no allocation went through the replaced operator new";
  std::filesystem::remove_all(folder);
}

}  // namespace
