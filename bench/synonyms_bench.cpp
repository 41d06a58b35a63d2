// The rewriting walk, plain (one search of the whole text per table pair) against fast, on one
// 3,000-character article with the table built into the program. Both are timed in the same iterations;
// the reported time is the fast walk's, and the counter `speedup` is reference time / fast time. Times
// are the thread's CPU time, so that other processes on a busy machine do not tilt the ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <random>
#include <vector>

#include "core/gbk.hpp"
#include "core/text.hpp"
#include "editor/embedded_synonyms.hpp"
#include "editor/synonyms.hpp"

namespace {

using lv::Text;

// A dense mix: about one token in four is a table word, the rest everyday characters and punctuation,
// so that several hundred pairs apply. Counted in characters: a GBK unit or an ASCII byte is one.
Text article(const lv::SynonymTable& table, size_t characters) {
  const Text common = lv::G(
      "的了是在我有他这中大来上国个到说们为子和你地出道也时年得那要下以生会着去之过家学对可她里后小么心多天而"
      "能好都然没日于还成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长民");
  const std::vector<Text> punctuation = {lv::G("，"), lv::G("。"), lv::G("、"), lv::G("！"), lv::G("“"),
                                         lv::G("”"), lv::G("："), lv::G("？")};
  std::mt19937 rng(2024);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  Text out;
  size_t count = 0;
  auto add = [&](const Text& piece) {
    out += piece;
    for (size_t i = 0; i < piece.size(); i += lv::unit_width(piece, i)) ++count;
  };
  while (count < characters) {
    const size_t roll = pick(20);
    if (roll < 5) add(table.word(pick(table.size())));
    else if (roll < 6) add(table.replacement(pick(table.size())));
    else if (roll < 8) add(punctuation[pick(punctuation.size())]);
    else add(common.substr(2 * pick(common.size() / 2), 2));
  }
  return out;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The operations the publisher and the article window call.
Text fast(const lv::SynonymTable& table, const Text& text, lv::RewriteForm form) {
  return form == lv::RewriteForm::plain ? lv::substitute_synonyms(table, text) : lv::highlight_synonyms(table, text);
}

// state.range(0): 0 plain (the publisher), 1 highlighted (the article window).
void BM_SynonymRewrite_ReferenceVsFast(benchmark::State& state) {
  const lv::SynonymTable table(lv::embedded_synonym_text());
  const Text text = article(table, 3000);
  const auto form = state.range(0) ? lv::RewriteForm::highlighted : lv::RewriteForm::plain;
  if (lv::reference_rewrite(table, text, form) != fast(table, text, form)) {
    state.SkipWithError("the fast walk differs from the reference walk");
    return;
  }

  constexpr int kFastRuns = 20;  // the fast walk is short; repeat it so its share is measured well
  double reference_seconds = 0;
  double fast_seconds = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    benchmark::DoNotOptimize(lv::reference_rewrite(table, text, form));
    const double t1 = thread_seconds();
    for (int k = 0; k < kFastRuns; ++k) benchmark::DoNotOptimize(fast(table, text, form));
    const double one_fast = (thread_seconds() - t1) / kFastRuns;
    reference_seconds += t1 - t0;
    fast_seconds += one_fast;
    state.SetIterationTime(one_fast);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["pairs"] = static_cast<double>(table.size());
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["reference_us"] = reference_seconds / n * 1e6;
  state.counters["fast_us"] = fast_seconds / n * 1e6;
  state.counters["speedup"] = reference_seconds / fast_seconds;
}
BENCHMARK(BM_SynonymRewrite_ReferenceVsFast)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
