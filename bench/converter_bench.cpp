// The converter alone, in memory: throughput on three kinds of score.
#include <benchmark/benchmark.h>

#include <string>

#include "score_converter.hpp"

namespace {

std::string repeated(const std::string& lines, std::size_t size) {
  std::string score;
  while (score.size() < size)
    score += lines;
  return score;
}

void convert(benchmark::State& state, const std::string& lines) {
  const std::string score = repeated(lines, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = score2cs::convert_score(score);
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

BENCHMARK(plain)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(comment_heavy)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(quote_heavy)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace

BENCHMARK_MAIN();
