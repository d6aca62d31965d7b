// Traverser walks and reads must cost time linear in their size: a walk of
// a child list with xpListGetNext (with a count asked at every step, which
// is O(1) because lists never change), and xpReadNode of a large subtree.
// Run with --benchmark_filter=Xp ; the reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "include/zyrkaltarvex.h"

namespace {

// <cmd> with n children <e k="v">t</e>.
std::string WideImage(int64_t n) {
  std::string xml = "<cmd>";
  xml.reserve(static_cast<size_t>(n) * 16 + 12);
  for (int64_t i = 0; i < n; ++i) xml += "<e k=\"v\">t</e>";
  return xml + "</cmd>";
}

// <cmd> with n elements in groups of ten nested two levels deep.
std::string BushyImage(int64_t n) {
  std::string xml = "<cmd>";
  for (int64_t i = 0; i < n; i += 10) {
    xml += "<g a=\"1\">";
    for (int64_t j = 1; j < 10 && i + j < n; ++j) xml += "<h>x</h>";
    xml += "</g>";
  }
  return xml + "</cmd>";
}

struct XpDoc {
  explicit XpDoc(const std::string& image) {
    xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                image.size(), nullptr);
  }
  ~XpDoc() { xpCloseDoc(doc); }
  XpDoc(const XpDoc&) = delete;
  XpDoc& operator=(const XpDoc&) = delete;
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
};

void XpListWalk(benchmark::State& state) {
  const std::string image = WideImage(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<XpDoc>(image);
    state.ResumeTiming();
    uint64_t seen = 0;
    for (HXPTRAVERSER t = xpGetChild(d->root, nullptr); t; t = xpListGetNext(t)) {
      seen += xpListGetCount(t) > 0;
    }
    benchmark::DoNotOptimize(seen);
    state.PauseTiming();  // closing is not part of the walk
    d.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(XpListWalk)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void XpReadSubtree(benchmark::State& state) {
  const std::string image = BushyImage(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<XpDoc>(image);
    state.ResumeTiming();
    XP_NODE_INFO* info = nullptr;
    benchmark::DoNotOptimize(xpReadNode(d->root, &info));
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(XpReadSubtree)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
