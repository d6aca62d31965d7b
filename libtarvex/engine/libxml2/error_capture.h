// Keeps libxml2's messages off stderr for the duration of one operation on
// this thread. libxml2 keeps its fallback error handlers per thread, so other
// threads are not affected. Errors meant for the operation go to the
// per-context handlers; this catches what libxml2 reports without a context
// (encoding conversion, memory) and hands it to `sink` when one is given.
#pragma once

#include <libxml/xmlerror.h>

namespace tvx::engine::detail {

class ScopedErrorCapture {
 public:
  explicit ScopedErrorCapture(xmlStructuredErrorFunc sink = nullptr, void* context = nullptr) noexcept;
  ~ScopedErrorCapture();
  ScopedErrorCapture(const ScopedErrorCapture&) = delete;
  ScopedErrorCapture& operator=(const ScopedErrorCapture&) = delete;

 private:
  xmlStructuredErrorFunc savedStructured_;
  void* savedStructuredContext_;
  xmlGenericErrorFunc savedGeneric_;
  void* savedGenericContext_;
};

}  // namespace tvx::engine::detail
