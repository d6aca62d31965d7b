// What the comparisons share: the two engines' entry points side by side,
// and the wording of a difference.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/evaluation.h"
#include "tests/differential/engine_comparison.h"

namespace tvx::differential {

struct Engine {
  const char* name;
  engine::Status (*createDocument)(engine::Ref<engine::Document>&) noexcept;
  engine::Status (*createSaxReader)(std::unique_ptr<engine::SaxReader>&) noexcept;
  engine::Status (*evaluate)(engine::Document*, engine::Node*, const char16_t*, const char16_t*,
                             engine::XPathValue&) noexcept;
  const engine::XPathFailure& (*lastXPathFailure)() noexcept;
};
extern const Engine kReferenceEngine;  // libxml2
extern const Engine kNativeEngine;

// Text for a detail: UTF-8, control characters escaped, cut to `limit` bytes.
std::string Shown(std::string_view bytes, size_t limit = 80);
std::string Shown(std::u16string_view text, size_t limit = 80);

// Adds a difference "category: reference ... | native ..." when the values differ;
// true when they differ.
template <class T>
bool Differs(std::vector<Difference>& out, std::string category, const T& reference,
             const T& native, const std::string& where = {});

std::string ToText(const std::string& v);
std::string ToText(const std::u16string& v);
std::string ToText(int64_t v);
std::string ToText(int32_t v);
std::string ToText(uint64_t v);
std::string ToText(double v);
std::string ToText(bool v);

template <class T>
bool Differs(std::vector<Difference>& out, std::string category, const T& reference,
             const T& native, const std::string& where) {
  if (reference == native) return false;
  std::string detail = (where.empty() ? std::string() : where + ": ") + "libxml2 " +
                       ToText(reference) + " | native " + ToText(native);
  out.push_back({std::move(category), std::move(detail)});
  return true;
}

// The comparisons CompareEngines runs (each appends to `out`).
void CompareTrees(engine::Document& reference, engine::Document& native,
                  const ComparisonLimits& limits, std::vector<Difference>& out);
void CompareXPath(engine::Document& reference, engine::Document& native,
                  std::vector<Difference>& out);
// `referenceLoads`: the libxml2 engine loaded the same bytes.
void CompareSax(std::string_view bytes, bool referenceLoads, std::vector<Difference>& out);

}  // namespace tvx::differential
