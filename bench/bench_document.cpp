// Date-time text is read and written once per point of GPX and KML files: a million-point
// file means a million of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/iso8601.h"
#include "document/strcodec.h"

namespace {

// Builds Count date-time texts with the zone suffix cycling by i % 5 through the five forms,
// including a fractional second and no zone at all; day 1 + i % 28 exists in every month. For
// example, i = 1 gives sec 7919, hence "2001-02-02T02:11:59-03:00".
std::vector<std::string> MakeIsoTexts(size_t Count) {
  static const char* zones[] = {"Z", "-03:00", "+05:30", ".250Z", ""};
  std::vector<std::string> texts;
  texts.reserve(Count);
  char buf[64];
  for (size_t i = 0; i < Count; ++i) {
    const size_t sec = i * 7919 % 86400;
    std::snprintf(buf, sizeof buf, "20%02zu-%02zu-%02zuT%02zu:%02zu:%02zu%s", i % 30, 1 + i % 12,
                  1 + i % 28, sec / 3600, sec / 60 % 60, sec % 60, zones[i % 5]);
    texts.emplace_back(buf);
  }
  return texts;
}

void BM_IsoParse(benchmark::State& state) {
  // The texts are built before the timed loop, and one TIsoDateTime is reused for every parse.
  const auto texts = MakeIsoTexts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TIsoDateTime v;
    for (const auto& t : texts) {
      IsoStrToDateTime(t, v);
      benchmark::DoNotOptimize(v);
    }
  }
  // Items are iterations times range(0), so the rates for 1,000 and 100,000 texts compare
  // directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsoParse)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IsoFormat(benchmark::State& state) {
  const auto texts = MakeIsoTexts(static_cast<size_t>(state.range(0)));
  std::vector<TIsoDateTime> values(texts.size());
  // Values are parsed once before timing, so only formatting is measured; out is reused to keep
  // its buffer.
  for (size_t i = 0; i < texts.size(); ++i) IsoStrToDateTime(texts[i], values[i]);
  std::string out;
  for (auto _ : state) {
    for (const auto& v : values) {
      IsoDateTimeToStr(v, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IsoFormat)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DisplayRoundTrip(benchmark::State& state) {
  const auto texts = MakeIsoTexts(static_cast<size_t>(state.range(0)));
  std::vector<TIsoDateTime> values(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) IsoStrToDateTime(texts[i], values[i]);
  std::string shown;
  TIsoDateTime back;
  for (auto _ : state) {
    for (const auto& v : values) {
      // Each item is formatted to display text and parsed back, and both directions count as one
      // item.
      IsoDateTimeToDisplayStr(v, true, shown);
      DisplayStrToIsoDateTime(shown, back);
      benchmark::DoNotOptimize(back);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DisplayRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DecodeStr(benchmark::State& state) {
  std::string plain(static_cast<size_t>(state.range(0)), 'x');
  // Fills the bytes with 1 through 255 repeating, so each nonzero byte value occurs and no byte is
  // zero; the text is encoded once, only decoding is timed, and the bytes counted are the plain
  // length.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(1 + i % 255);
  std::string enc, out;
  EncodeStr(plain, enc);
  for (auto _ : state) {
    DecodeStr(enc, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeStr)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
