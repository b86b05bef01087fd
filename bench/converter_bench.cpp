// The converter in memory, on warm buffers: each text kernel that this
// processor runs, pinned a row each, on four kinds of score; and the whole
// converter with the kernel it chooses, alone and mapped (as the page and
// the error lines convert). The counter cycles/byte is the
// thread's processor time in cycles of the time-stamp counter (x86-64 only),
// so that another process sharing the core does not count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "score_converter.hpp"
#include "score_map.hpp"
#include "text_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <x86intrin.h>
#endif

namespace {

std::string repeated(const std::string& lines, std::size_t size) {
  std::string score;
  while (score.size() < size)
    score += lines;
  return score;
}

struct score_kind {
  const char* name;
  std::string lines;
};

const score_kind kinds[] = {
    {"plain", "tempo 120 voice lead c4 d#5 e4 rest 1/4 bar\n\nbass x = 3 * 4 + (z) - 1\r\n"},
    {"comment-heavy",
     "c4 d4 // the theme, first time round, played softly\n"
     "/* the second voice enters here\n   and holds */ e4 f4\n// a whole line\n"},
    {"quote-heavy", "voice \"lead\" \"c4\" \"d4\" x / 2 \"e\"\n\"bass\" \"c2\" \"g2\"\n"},
    {"quote-dense", "\"a\" \"b\" \"c4\" d# \"x\" \"up\" \"pp\"\n"},
};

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

// One kernel over the whole score, skipping its comments, into an output
// buffer made once: what the converter's inner loop does, with no fresh
// memory and no refill.
void kernel_alone(benchmark::State& state, score2cs::named_text_kernel kernel,
                  const std::string& lines) {
  const std::string score = repeated(lines, static_cast<std::size_t>(state.range(0)));
  std::vector<char> text((score.size() + score2cs::kernel_block) * score2cs::kernel_growth +
                         8 * score2cs::kernel_block);
  const auto* begin = reinterpret_cast<const unsigned char*>(score.data());
  const unsigned char* end = begin + score.size();
  double spent = 0;
  for (auto _ : state) {
    const double start = thread_nanoseconds();
    score2cs::text_state text_state;
    text_state.skip_comments = true;
    char* out = text.data();
    const unsigned char* at = kernel.run(begin, end, end, out, text_state);
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(at);
    benchmark::DoNotOptimize(out);
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(score.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["cycles/byte"] = spent * cycles_per_nanosecond() / bytes;
}

// The whole converter, from the score in memory to its text held in chunks;
// the second argument says whether it is mapped.
void whole_converter(benchmark::State& state, const std::string& lines) {
  const std::string score = repeated(lines, static_cast<std::size_t>(state.range(0)));
  const bool mapped = state.range(1) != 0;
  for (auto _ : state) {
    std::string text;
    if (mapped) {
      score2cs::score_map map(score);
      score2cs::convert_and_map(score, text, map);
      benchmark::DoNotOptimize(&map);
    } else {
      text = score2cs::convert_score(score);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * score.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // SCORE2CS_KERNEL pins the whole converter's kernel, as it does the program's.
  if (const char* pinned = std::getenv("SCORE2CS_KERNEL")) {
    if (!score2cs::pin_text_kernel(pinned)) {
      std::fprintf(stderr, "converter_bench: this processor runs no kernel named %s\n", pinned);
      return 1;
    }
  }
  for (const score2cs::named_text_kernel& kernel : score2cs::runnable_text_kernels()) {
    for (const score_kind& kind : kinds) {
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + kind.name).c_str(),
                                   kernel_alone, kernel, kind.lines)
          ->Arg(1 << 20);
    }
  }
  for (const score_kind& kind : kinds) {
    benchmark::RegisterBenchmark((std::string("converter/") + kind.name).c_str(), whole_converter,
                                 kind.lines)
        ->ArgsProduct({{1 << 20, 8 << 20}, {0, 1}});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
