// Selection by the two-call pattern (size query, then fill) against a single
// filling call, each after an edit so that no earlier evaluation can serve
// the first call. The two-call time should stay within 1.25 times the single
// one. Attribute listing is measured over growing attribute counts and should
// grow linearly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zyrkaltarvex.h"

namespace {

constexpr char16_t kExpression[] = u"/cmd/a[@k mod 3 = 0]/text()";

struct BenchDoc {
  explicit BenchDoc(const std::string& xml) {
    uint32_t code = 0;
    doc = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0, &code);
    root = doc ? GetDocumentElement(doc, &code) : nullptr;
  }
  ~BenchDoc() {
    DeleteNode(root);
    DeleteDoc(doc);
  }
  HTVXDOC doc = nullptr;
  PNODE root = nullptr;
};

std::string ChildrenXml(int64_t n) {
  std::string xml = "<cmd>";
  for (int64_t i = 0; i < n; ++i) {
    xml += "<a k=\"" + std::to_string(i) + "\">v" + std::to_string(i) + "</a>";
  }
  return xml + "</cmd>";
}

std::string AttributesXml(int64_t n) {
  std::string xml = "<cmd";
  for (int64_t i = 0; i < n; ++i) xml += " a" + std::to_string(i) + "=\"v\"";
  return xml + "/>";
}

void Release(std::vector<PNODE>& handles, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) DeleteNode(handles[i]);
}

// An edit that changes the document, so that a cached evaluation is stale.
void Touch(PNODE root, int64_t i) {
  const std::u16string value(1, static_cast<char16_t>(u'a' + i % 26));
  SetAttribute(root, u"rev", value.c_str());
}

// Times `select` (which fills `handles` and gives the count) after an edit
// each time, releasing the handles it made.
template <class Select>
void TimeSelection(benchmark::State& state, Select select) {
  BenchDoc d(ChildrenXml(state.range(0)));
  std::vector<PNODE> handles(static_cast<size_t>(state.range(0)));
  int64_t i = 0;
  for (auto _ : state) {
    Touch(d.root, i++);
    uint64_t count = 0;
    select(d, handles, count);
    Release(handles, count);
  }
}

void BM_SelectOneCall(benchmark::State& state) {
  TimeSelection(state, [](BenchDoc& d, std::vector<PNODE>& handles, uint64_t& count) {
    SelectNodes(d.doc, kExpression, handles.data(), handles.size(), &count);
  });
}

void BM_SelectTwoCalls(benchmark::State& state) {
  TimeSelection(state, [](BenchDoc& d, std::vector<PNODE>& handles, uint64_t& count) {
    SelectNodes(d.doc, kExpression, nullptr, 0, &count);
    SelectNodes(d.doc, kExpression, handles.data(), count, &count);
  });
}

void BM_SelectTwoCallsInElement(benchmark::State& state) {
  TimeSelection(state, [](BenchDoc& d, std::vector<PNODE>& handles, uint64_t& count) {
    SelectNodesInElement(d.root, u"a[@k mod 3 = 0]/text()", nullptr, 0, &count);
    SelectNodesInElement(d.root, u"a[@k mod 3 = 0]/text()", handles.data(), count, &count);
  });
}

void BM_ListAttributes(benchmark::State& state) {
  BenchDoc d(AttributesXml(state.range(0)));
  std::vector<PNODE> handles(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint64_t count = 0;
    uint32_t code = 0;
    const uint64_t n = GetAttributes(d.root, nullptr, 0, &count, &code);
    GetAttributes(d.root, handles.data(), n, &count, &code);
    Release(handles, count);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_SelectOneCall)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SelectTwoCalls)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SelectTwoCallsInElement)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ListAttributes)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
