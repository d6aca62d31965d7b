// Combined images: the SAX pass stops at the root's end, so the size of the
// application data behind it must not change the cost of finding the
// boundary; and dividing plus loading an image should cost at most 1.6 times
// loading its XML part alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "include/zyrkaltarvex.h"
#include "libtarvex/divider.h"

namespace {

// An XML text of about `bytes` bytes with root cmd.
std::string Xml(size_t bytes) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd>";
  for (int i = 0; xml.size() < bytes; ++i) {
    xml += "<item id=\"" + std::to_string(i) + "\"><name>n\xC3\xA9" + std::to_string(i) +
           "</name><value>" + std::string(20, 'v') + "</value></item>";
  }
  return xml + "</cmd>";
}

std::string ImageOf(size_t xmlBytes, size_t appBytes) {
  return Xml(xmlBytes) + std::string(appBytes, '\x5A');
}

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Finding the boundary of 3 KB of XML in front of 64 KiB or 64 MiB of data.
void BM_FindBoundary(benchmark::State& state) {
  const std::string image = ImageOf(3 * 1024, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    tvx::ImageBoundary boundary;
    benchmark::DoNotOptimize(tvx::FindImageBoundary(Data(image), image.size(), boundary));
  }
}
BENCHMARK(BM_FindBoundary)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

// The SAX pass alone over a large XML part.
void BM_FindBoundaryLargeXml(benchmark::State& state) {
  const std::string image = ImageOf(static_cast<size_t>(state.range(0)), 1024);
  for (auto _ : state) {
    tvx::ImageBoundary boundary;
    benchmark::DoNotOptimize(tvx::FindImageBoundary(Data(image), image.size(), boundary));
  }
}
BENCHMARK(BM_FindBoundaryLargeXml)->Arg(3 << 20)->Unit(benchmark::kMicrosecond);

// The whole division, which also copies the application data out.
void BM_Divide(benchmark::State& state) {
  const std::string image = ImageOf(3 * 1024, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    char16_t* xml = nullptr;
    uint8_t* app = nullptr;
    uint64_t xmlSize = 0, appSize = 0;
    benchmark::DoNotOptimize(
        tvx::DivideXMLandAppData(Data(image), image.size(), &xml, &xmlSize, &app, &appSize));
    std::free(xml);
    std::free(app);
  }
}
BENCHMARK(BM_Divide)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void Load(benchmark::State& state, const std::string& bytes, uint32_t withAppData) {
  for (auto _ : state) {
    uint32_t code = 0;
    HTVXDOC doc = CreateDocByBin(Data(bytes), bytes.size(), withAppData, &code);
    if (!doc) state.SkipWithError("CreateDocByBin failed");
    DeleteDoc(doc);
  }
}

// The XML part alone, then the image of that XML part with 1 KiB of data:
// the second should stay within 1.6 times the first.
void BM_LoadXmlPart(benchmark::State& state) {
  Load(state, Xml(static_cast<size_t>(state.range(0))), 0);
}
void BM_LoadImage(benchmark::State& state) {
  Load(state, ImageOf(static_cast<size_t>(state.range(0)), 1024), 1);
}
BENCHMARK(BM_LoadXmlPart)
    ->Arg(3 << 10)
    ->Arg(300 << 10)
    ->Arg(3 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadImage)->Arg(3 << 10)->Arg(300 << 10)->Arg(3 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
