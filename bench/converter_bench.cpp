// The converter in memory, on warm buffers: each text kernel that this
// processor runs, pinned a row each, on four kinds of score; and the whole
// converter with the kernel it chooses, alone and mapped (as the page and
// the error lines convert); and each kernel's comment removal alone, with
// no conversion. The counter cycles/byte is the
// thread's processor time in cycles of the time-stamp counter (x86-64 only),
// so that another process sharing the core does not count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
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

// One kernel over a score of `state.range(0)` bytes, skipping its comments,
// into an output buffer made once: what the converter's inner loop does,
// with no fresh memory and no refill. With `parts` above 1, each run
// converts the next of that many different parts of a longer score, copied
// first (untimed) into the one input buffer: the input is as warm, but the
// branch predictor cannot have learnt its lines from the run before, as it
// does on one part run again and again, and as it cannot on a score file.
void kernel_alone(benchmark::State& state, score2cs::named_text_kernel kernel, const char* kind,
                  std::size_t parts) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string score = generated(kind, parts * size);
  std::string input = score.substr(0, size);
  std::vector<char> text((size + score2cs::kernel_block) * score2cs::kernel_growth +
                         8 * score2cs::kernel_block);
  const auto* begin = reinterpret_cast<const unsigned char*>(input.data());
  const unsigned char* end = begin + input.size();
  double spent = 0;
  std::size_t part = 0;
  for (auto _ : state) {
    if (parts > 1) {
      part = (part + 1) % parts;
      input.replace(0, size, score, part * size, size);
    }
    const double start = thread_nanoseconds();
    score2cs::text_state text_state;
    text_state.skip_comments = true;
    char* out = text.data();
    const unsigned char* at = kernel.run(begin, end, end, out, text_state);
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(at);
    benchmark::DoNotOptimize(out);
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["cycles/byte"] = spent * cycles_per_nanosecond() / bytes;
}

// One kernel's comment removal alone (the scan, the comment arithmetic and
// the compress, in place) over a score copied in before each run, untimed:
// what the thread that removes comments ahead of the converter costs a byte.
// With `parts` above 1, each run removes the next of that many parts, as
// kernel_alone's do.
void removal_alone(benchmark::State& state, score2cs::named_text_kernel kernel, const char* kind,
                   std::size_t parts) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string score = generated(kind, parts * size);
  const score2cs::comment_removal_kernel remove = score2cs::comment_removal_of(kernel.name);
  // The byte after the last block is read as its follower.
  std::vector<unsigned char> bytes(size + 1);
  const std::size_t blocks = size / 64;
  double spent = 0;
  std::size_t part = 0;
  for (auto _ : state) {
    std::memcpy(bytes.data(), score.data() + part * size, size);
    part = (part + 1) % parts;
    score2cs::comment_removal_state removal;
    const double start = thread_nanoseconds();
    const std::size_t kept = remove(removal, bytes.data(), blocks);
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(kept);
    benchmark::DoNotOptimize(bytes.data());
  }
  const double removed = static_cast<double>(state.iterations()) * static_cast<double>(64 * blocks);
  state.SetBytesProcessed(static_cast<std::int64_t>(removed));
  state.counters["cycles/byte"] = spent * cycles_per_nanosecond() / removed;
}

// The whole converter, from the score in memory to its text held in chunks;
// the second argument says whether it is mapped.
void whole_converter(benchmark::State& state, const char* kind) {
  const std::string score = generated(kind, static_cast<std::size_t>(state.range(0)));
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

// The whole converter as the program runs it on a score file: the score
// copied into one reused block of `block` bytes at a time (as read() copies
// it), and its text streamed out through one reused chunk of `chunk` bytes,
// each full chunk drained to nowhere. Beside kernel_alone, it shows what the
// blocks, the chunk and the calls between them cost.
void streamed_converter(benchmark::State& state, const char* kind) {
  const std::string score = generated(kind, static_cast<std::size_t>(state.range(0)));
  const auto block = static_cast<std::size_t>(state.range(1));
  const auto chunk = static_cast<std::size_t>(state.range(2));
  double spent = 0;
  for (auto _ : state) {
    const double start = thread_nanoseconds();
    score2cs::string_source source(score);
    score2cs::copied_blocks blocks(source, block, true);
    score2cs::byte_reader reader(blocks);
    std::size_t drained = 0;
    score2cs::streamed_buffer text(
        [&drained](const char* bytes, std::size_t count) {
          benchmark::DoNotOptimize(bytes);
          drained += count;
        },
        chunk);
    score2cs::convert_score(reader, text);
    spent += thread_nanoseconds() - start;
    benchmark::DoNotOptimize(drained);
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(score.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["cycles/byte"] = spent * cycles_per_nanosecond() / bytes;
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
    for (const char* kind : kinds) {
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/" + kind).c_str(), kernel_alone,
                                   kernel, kind, 1)
          ->Arg(1 << 20);
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/unseen/" + kind).c_str(),
                                   kernel_alone, kernel, kind, 8)
          ->Arg(1 << 20);
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/removal/" + kind).c_str(),
                                   removal_alone, kernel, kind, 1)
          ->Arg(1 << 20);
      benchmark::RegisterBenchmark((std::string(kernel.name) + "/removal/unseen/" + kind).c_str(),
                                   removal_alone, kernel, kind, 8)
          ->Arg(1 << 20);
    }
  }
  for (const char* kind : kinds) {
    benchmark::RegisterBenchmark((std::string("converter/") + kind).c_str(), whole_converter, kind)
        ->ArgsProduct({{1 << 20, 8 << 20}, {0, 1}});
  }
  for (const char* kind : kinds) {
    // 8 MiB of score, through blocks and a chunk of 256 KiB as the program
    // streams a large file, and of 64 KiB beside.
    benchmark::RegisterBenchmark((std::string("streamed/") + kind).c_str(), streamed_converter,
                                 kind)
        ->ArgsProduct({{8 << 20}, {64 << 10, 256 << 10}, {64 << 10, 256 << 10}});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
