// The converter in memory, on warm buffers: each text kernel that this
// processor runs, pinned a row each, on five kinds of score of 1 MiB and
// 8 MiB, converted in blocks of 256 KiB as the program converts what it
// reads; and the mapped conversion (the scalar machine, noting where each
// piece of text and each comment stands), as the page and the error lines
// convert. The counter cycles/byte is the thread's processor time in cycles
// of the time-stamp counter (x86-64 only), so that another process sharing
// the core does not count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "score_converter.hpp"
#include "score_map.hpp"
#include "text_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <x86intrin.h>
#endif

namespace {

// Scores drawn line by line from a pool of random lines, as run_bench
// makes them, so that line lengths and the places of comments and quotes
// vary as in a real score and no branch predictor learns a period.
const char* const words[] = {
    "tempo", "voice", "note", "rest", "bar", "c4",       "d#5",          "x",   "=", "120", "+",
    "(z)",   "lead",  "bass", "\t",   "  ",  "\xc3\xa9", "\xe2\x99\xaa", "\\n", "*", "-",   "1/4"};
const char* const short_words[] = {"a", "b", "c4", "d#", "x", "up", "pp", "ff", "la", "mi"};

struct line_maker {
  std::mt19937 random;

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  double roll() { return std::uniform_real_distribution<double>(0, 1)(random); }
  template <std::size_t count>
  const char* pick(const char* const (&list)[count]) {
    return list[static_cast<std::size_t>(between(0, static_cast<int>(count) - 1))];
  }
  std::string phrase(int low, int high, bool quoted_often = false) {
    std::string text;
    for (int i = between(low, high); i > 0; --i) {
      if (!text.empty()) text += ' ';
      const bool quoted = quoted_often && roll() < 0.6;
      text += quoted ? std::string("\"") + pick(words) + "\"" : pick(words);
    }
    return text;
  }

  std::string line(const std::string& kind) {
    std::string text;
    if (kind == "comment-dense") {
      // Short text between comments: a word or two, then a comment.
      for (int i = between(1, 3); i > 0; --i) {
        text += std::string(pick(short_words)) + " " + pick(short_words);
        text += roll() < 0.5 ? std::string(" /* ") + pick(short_words) + " */ " : std::string(" ");
      }
      text += std::string("// ") + pick(short_words);
    } else if (kind == "quote-dense") {
      for (int i = 0; i < 7; ++i) {
        if (i != 0) text += ' ';
        text +=
            i == 3 ? std::string(pick(short_words)) : std::string("\"") + pick(short_words) + "\"";
      }
    } else {
      text = phrase(2, 12, kind == "quote-heavy");
      if (kind == "comment-heavy") {
        const double comment = roll();
        if (comment < 0.35) {
          text += " // " + phrase(4, 20);
        } else if (comment < 0.6) {
          text = "/* " + phrase(4, 30) + " */ " + text;
        } else if (comment < 0.7) {
          text = "// " + text;
        }
      }
    }
    return text + (roll() < 0.1 ? "\r\n" : "\n");
  }
};

std::string generated(const std::string& kind, std::size_t size) {
  line_maker maker{std::mt19937(20261217)};
  std::vector<std::string> pool;
  for (int i = 0; i < 4000; ++i) {
    pool.push_back(maker.line(kind));
    if (maker.roll() < 0.05) pool.emplace_back("\n");
  }
  std::string score;
  while (score.size() < size)
    score += pool[static_cast<std::size_t>(maker.between(0, static_cast<int>(pool.size()) - 1))];
  return score;
}

const char* const kinds[] = {"plain", "comment-heavy", "comment-dense", "quote-heavy",
                             "quote-dense"};

// Each kind's score of each size, made once for all the rows that run on it.
const std::string& score_of(const char* kind, std::size_t size) {
  static std::map<std::pair<std::string, std::size_t>, std::string> made;
  std::string& score = made[{kind, size}];
  if (score.empty()) score = generated(kind, size);
  return score;
}

// The time-stamp counter's cycles a nanosecond, measured once; 0 where
// there is none.
double cycles_per_nanosecond() {
#if defined(__x86_64__) || defined(_M_X64)
  static const double rate = [] {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t first = __rdtsc();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50)) {
    }
    const std::uint64_t cycles = __rdtsc() - first;
    const auto spent =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
    return static_cast<double>(cycles) / spent.count();
  }();
  return rate;
#else
  return 0;
#endif
}

// This thread's processor time, in nanoseconds.
double thread_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The rates of `runs` runs over `bytes` bytes each, which took `spent`
// nanoseconds of this thread's time in all.
void count_bytes(benchmark::State& state, std::size_t bytes, double spent) {
  const double all = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(all));
  state.counters["cycles/byte"] = spent * cycles_per_nanosecond() / all;
}

// One kernel over a score of `state.range(0)` bytes, converted a block of
// 256 KiB at a time into one reused room, as the program converts and writes
// each block it reads: what the converter costs, with no fresh memory.
void converted_in_blocks(benchmark::State& state, score2cs::named_text_kernel kernel,
                         const char* kind) {
  constexpr std::size_t block = std::size_t{256} << 10;
  const std::string& score = score_of(kind, static_cast<std::size_t>(state.range(0)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(score.data());
  std::vector<char> room(score2cs::text_room(block));
  double spent = 0;
  for (auto _ : state) {
    const double start = thread_nanoseconds();
    score2cs::score_converter converter(kernel.run);
    std::size_t made = 0;
    for (std::size_t at = 0; at < score.size(); at += block) {
      const std::size_t count = std::min(block, score.size() - at);
      made +=
          static_cast<std::size_t>(converter.convert(bytes + at, count, room.data()) - room.data());
    }
    made += static_cast<std::size_t>(converter.finish(room.data()) - room.data());
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(made);
    benchmark::ClobberMemory();
  }
  count_bytes(state, score.size(), spent);
}

// The mapped conversion of a score of `state.range(0)` bytes, map and text
// made fresh each run, as the page makes them.
void converted_and_mapped(benchmark::State& state, const char* kind) {
  const std::string& score = score_of(kind, static_cast<std::size_t>(state.range(0)));
  double spent = 0;
  for (auto _ : state) {
    const double start = thread_nanoseconds();
    score2cs::score_map map(score);
    const std::string text = score2cs::convert_and_map(score, map);
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(&map);
  }
  count_bytes(state, score.size(), spent);
}

}  // namespace

int main(int argc, char** argv) {
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
    for (const char* kind : kinds) {
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + kind).c_str(),
                                   converted_in_blocks, kernel, kind)
          ->Arg(1 << 20)
          ->Arg(8 << 20);
    }
  }
  for (const char* kind : kinds) {
    benchmark::RegisterBenchmark((std::string("mapped/") + kind).c_str(), converted_and_mapped,
                                 kind)
        ->Arg(8 << 20);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
