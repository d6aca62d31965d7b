// The C++ header on a combined image, in UTF-8 throughout: read the image,
// walk the job's elements (a walk writes no log record), evaluate XPath
// expressions of every result type, change a value and write the new image.
// Usage: cxx_api IMAGE [OUT]
#include <cstdio>
#include <fstream>
#include <iterator>

#include <zyrkaltarvex.hpp>

using namespace zyrkaltarvex;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cxx_api IMAGE [OUT]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = Document::fromBytes(image, true);
  if (!doc) {
    auto why = lastLoadFailure();
    std::fprintf(stderr, "%s: not a combined image (code %u): %s\n", argv[1], doc.code(),
                 why ? why->reasonUtf8().c_str() : "");
    return 1;
  }

  // Every element of the job with its kind-aware value; no probing, no records.
  auto job = doc->select("/cmd/job");
  if (!job || job->size() != 1) return 1;
  for (const Node& child : job.value()[0].elements()) {
    std::printf("%s = %s\n", child.nameUtf8().value_or("?").c_str(), child.stringUtf8().value_or("").c_str());
  }

  // Any XPath 1.0 expression: a number, a string, a boolean or a node set.
  std::printf("axes: %g\n", doc->evaluate("count(//axis)")->number().value_or(0));
  std::printf("job: %s\n", doc->evaluate("string(//job/@name)")->stringUtf8().value_or("").c_str());
  std::printf("queued: %s\n", doc->evaluate("//state = 'queued'")->boolean().value_or(false) ? "yes" : "no");

  auto state = doc->select("//state");
  if (!state || !state.value()[0].setValue("läuft")) return 1;
  std::printf("state: %s\n", state.value()[0].valueUtf8().value_or("").c_str());

  auto out = doc->image();
  if (!out) return 1;
  if (argc > 2) {
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out->data()),
                                                   static_cast<std::streamsize>(out->size()));
  }
  std::printf("new image: %zu bytes\n", out->size());
  return 0;
}
