// Listing and walking the children of one element must take time linear in
// the number of children: each step of the engine's child list is O(1) on a
// sequential walk, and every handle costs a fixed, small amount.
// Run with --benchmark_filter=... ; the reported complexity should be O(N).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_domnode.h"

namespace {

// A root with n children, alternately <e/> and <f>text</f>.
std::string WideDocument(int64_t n) {
  std::string xml = "<r>";
  // Enough for any n: the longer child takes 11 bytes and <r></r> takes 7. For n = 2 the text is 7
  // + 4 + 11 = 22 bytes and 32 are reserved.
  xml.reserve(static_cast<size_t>(n) * 12 + 8);
  for (int64_t i = 0; i < n; ++i) xml += (i % 2 == 0) ? "<e/>" : "<f>text</f>";
  xml += "</r>";
  return xml;
}

// Owns a loaded document and the handle of its root for one benchmark run. A null root means the
// set-up failed, so the benchmarks test it before measuring.
struct WideDoc {
  explicit WideDoc(int64_t n) {
    const std::string xml = WideDocument(n);
    uint32_t code = 0;
    doc = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0, &code);
    root = doc ? GetDocumentElement(doc, &code) : nullptr;
  }
  ~WideDoc() {
    DeleteNode(root);
    DeleteDoc(doc);
  }
  // A copy would release the same handles twice.
  WideDoc(const WideDoc&) = delete;
  WideDoc& operator=(const WideDoc&) = delete;
  HTVXDOC doc = nullptr;
  PNODE root = nullptr;
};

// Called after the timing loop, when state.iterations() is final. Items are children, so the rate
// shown is per child and should stay level across sizes if the cost is linear.
void Report(benchmark::State& state, int64_t children) {
  state.SetComplexityN(children);
  state.SetItemsProcessed(state.iterations() * children);
  state.counters["handle_bytes"] = sizeof(tvx::CTarvex_DomNode);
}

// Takes count because only that many entries were filled; the rest of the vector may hold null or
// handles already released.
void DeleteAll(std::vector<PNODE>& handles, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) DeleteNode(handles[i]);
}

// Listing and release of the handles are both timed; the vector is allocated once, outside the
// loop. Every child of the root is an element, so stored must equal n.
void BM_GetAllChildElements(benchmark::State& state) {
  const int64_t n = state.range(0);
  WideDoc wide(n);
  if (!wide.root) return state.SkipWithError("document not built");
  std::vector<PNODE> handles(static_cast<size_t>(n));
  for (auto _ : state) {
    uint64_t stored = 0;
    uint32_t code = 0;
    benchmark::DoNotOptimize(
        GetAllChildElements(wide.root, handles.data(), handles.size(), &stored, &code));
    if (code != RC_OK || stored != static_cast<uint64_t>(n)) {
      return state.SkipWithError("listing failed");
    }
    DeleteAll(handles, stored);
  }
  Report(state, n);
}

void BM_GetElementsByElementName(benchmark::State& state) {
  const int64_t n = state.range(0);
  WideDoc wide(n);
  if (!wide.root) return state.SkipWithError("document not built");
  std::vector<PNODE> handles(static_cast<size_t>(n));
  // The <e/> children sit at even positions from 0, so there are n / 2 of them, rounded up: 3 for
  // n = 5, 12500 for n = 25000.
  const uint64_t expected = static_cast<uint64_t>(n + 1) / 2;
  for (auto _ : state) {
    uint64_t stored = 0;
    uint32_t code = 0;
    benchmark::DoNotOptimize(GetElementsByElementName(wide.root, u"e", handles.data(),
                                                      handles.size(), &stored, &code));
    if (code != RC_OK || stored != expected) return state.SkipWithError("listing failed");
    DeleteAll(handles, stored);
  }
  Report(state, n);
}

// The size query alone: counts without making handles.
void BM_CountChildElements(benchmark::State& state) {
  const int64_t n = state.range(0);
  WideDoc wide(n);
  if (!wide.root) return state.SkipWithError("document not built");
  for (auto _ : state) {
    uint64_t stored = 0;
    uint32_t code = 0;
    // No array is passed, so there is nothing to release between iterations.
    benchmark::DoNotOptimize(GetAllChildElements(wide.root, nullptr, 0, &stored, &code));
  }
  Report(state, n);
}

void BM_NextSiblingWalk(benchmark::State& state) {
  const int64_t n = state.range(0);
  WideDoc wide(n);
  if (!wide.root) return state.SkipWithError("document not built");
  for (auto _ : state) {
    uint32_t code = 0;
    int64_t visited = 0;
    for (PNODE node = GetFirstChild(wide.root, &code); node != nullptr;) {
      ++visited;
      PNODE next = GetNextSibling(node, &code);  // the last step writes one warning
      DeleteNode(node);
      node = next;
    }
    if (visited != n) return state.SkipWithError("walk did not visit every child");
  }
  Report(state, n);
}

void WalkSizes(benchmark::internal::Benchmark* b) {
  // Each size doubles the one before, so linear time should double as well; Complexity fits the
  // measured times to the count that Report sets.
  b->Arg(25000)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_GetAllChildElements)->Apply(WalkSizes);
BENCHMARK(BM_GetElementsByElementName)->Apply(WalkSizes);
BENCHMARK(BM_CountChildElements)->Apply(WalkSizes);
BENCHMARK(BM_NextSiblingWalk)->Apply(WalkSizes);

}  // namespace

BENCHMARK_MAIN();
