// The converter alone, in memory: throughput on three kinds of score, each
// converted alone and mapped (as the page and the error lines convert it).
#include <benchmark/benchmark.h>

#include <string>

#include "score_converter.hpp"
#include "score_map.hpp"

namespace {

std::string repeated(const std::string& lines, std::size_t size) {
  std::string score;
  while (score.size() < size)
    score += lines;
  return score;
}

void convert(benchmark::State& state, const std::string& lines) {
  const std::string score = repeated(lines, static_cast<std::size_t>(state.range(0)));
  const bool mapped = state.range(1) != 0;
  for (auto _ : state) {
    std::string text;
    if (mapped) {
      score2cs::score_map map;
      score2cs::convert_and_map(score, text, map);
      benchmark::DoNotOptimize(&map);
    } else {
      text = score2cs::convert_score(score);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * score.size()));
}

void plain(benchmark::State& state) {
  convert(state, "tempo 120 voice lead c4 d#5 e4 rest 1/4 bar\n\nbass x = 3 * 4 + (z) - 1\r\n");
}
void comment_heavy(benchmark::State& state) {
  convert(state,
          "c4 d4 // the theme, first time round, played softly\n"
          "/* the second voice enters here\n   and holds */ e4 f4\n// a whole line\n");
}
void quote_heavy(benchmark::State& state) {
  convert(state, "voice \"lead\" \"c4\" \"d4\" x / 2 \"e\"\n\"bass\" \"c2\" \"g2\"\n");
}

// Arguments: the score's size, and whether it is mapped.
BENCHMARK(plain)->ArgsProduct({{1 << 20, 8 << 20}, {0, 1}});
BENCHMARK(comment_heavy)->ArgsProduct({{1 << 20, 8 << 20}, {0, 1}});
BENCHMARK(quote_heavy)->ArgsProduct({{1 << 20, 8 << 20}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
