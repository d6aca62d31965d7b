// Traverser walks and reads must cost time linear in their size: a walk of
// a child list with xpListGetNext (with a count asked at every step, which
// is O(1) because lists never change), and xpReadNode of a large subtree.
// Selection namespaces are parsed in time linear in their length, and an
// added record graph that describes too many elements is refused after at
// most the limit's number of records, whatever it describes.
// Run with --benchmark_filter=Xp ; the reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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


// A selection with N units of declarations xmlns:pI='urn:I'.
void XpSelectionNamespaces(benchmark::State& state) {
  XpDoc d("<cmd><e/></cmd>");
  std::u16string declarations;
  for (int64_t i = 0; static_cast<int64_t>(declarations.size()) < state.range(0); ++i) {
    const std::string one = "xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "' ";
    declarations.append(one.begin(), one.end());
  }
  declarations.resize(static_cast<size_t>(state.range(0)), u' ');
  for (auto _ : state) {
    benchmark::DoNotOptimize(xpXPathSelectNodes(d.root, u"e", declarations.c_str()));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(XpSelectionNamespaces)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::oN);

// Levels of two records whose child arrays are all the same next pair: 40
// levels describe 2^41 - 2 elements, refused before anything is built.
void XpSharedRecordGraphRefused(benchmark::State& state) {
  XpDoc d("<cmd></cmd>");
  constexpr size_t kLevels = 40;
  std::vector<XP_NODE_INFO> pairs(2 * kLevels);
  for (size_t i = 0; i < pairs.size(); ++i) {
    pairs[i].pName = const_cast<TVCHAR*>(u"s");
    if (i / 2 + 1 < kLevels) {
      pairs[i].numChildren = 2;
      pairs[i].pChildren = &pairs[(i / 2 + 1) * 2];
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(xpModifyNode(d.root, pairs.data(), XP_MODIFY_ADD_CHILD));
  }
}
BENCHMARK(XpSharedRecordGraphRefused)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
