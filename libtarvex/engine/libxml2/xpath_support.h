// What XPath selection (xpath.cpp) and evaluation (evaluate.cpp) share.
#pragma once

#include <libxml/xpath.h>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/libxml2/selection_namespaces.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tvx::engine::detail {

struct XPathContextDeleter {
  void operator()(xmlXPathContext* c) const noexcept { xmlXPathFreeContext(c); }
};
struct CompDeleter {
  void operator()(xmlXPathCompExpr* c) const noexcept { xmlXPathFreeCompExpr(c); }
};
struct ObjectDeleter {
  void operator()(xmlXPathObject* o) const noexcept { xmlXPathFreeObject(o); }
};

// Keeps libxml2's message of the first XPath error raised on this thread
// while it is in scope (the context has no handler of its own, so libxml2
// raises its errors to the thread's handler, never to stderr); the rest of
// the error stays in the context's lastError.
class XPathErrorCapture {
 public:
  XPathErrorCapture() noexcept : capture_(Keep, this) {}
  XPathErrorCapture(const XPathErrorCapture&) = delete;
  XPathErrorCapture& operator=(const XPathErrorCapture&) = delete;
  const std::string& Message() const noexcept { return message_; }

 private:
  static void Keep(void* self, xmlError* e) noexcept {
    auto* capture = static_cast<XPathErrorCapture*>(self);
    if (e == nullptr || e->domain != XML_FROM_XPATH || !capture->message_.empty()) return;
    try {
      capture->message_ = e->message != nullptr ? e->message : "";
    } catch (...) {
    }
  }

  std::string message_;
  ScopedErrorCapture capture_;
};

using XPathObjectPtr = std::unique_ptr<xmlXPathObject, ObjectDeleter>;

// Compiles and evaluates `expression` (UTF-8) over `tree` with `context` as
// the context node and `bindings` (prefix, URI) as its prefixes, while the
// caller's `errors` is in scope: kOk with the result in `obj`; kFail, with
// the thread's XPath failure noted, when it does not compile or evaluate;
// kOutOfMemory. Throws std::bad_alloc.
Status CompileAndEvaluate(xmlDoc* tree, xmlNode* context,
                          const std::vector<std::pair<std::string, std::string>>& bindings,
                          const std::string& expression, const XPathErrorCapture& errors,
                          XPathObjectPtr& obj);

// Node types an XPath result may hand out (not namespace nodes, nor
// anything of a document type).
bool IsResultType(xmlElementType t) noexcept;

// The calling thread's last XPath failure: cleared by each attempt, set from
// the context's last error (with its position in `expression`, UTF-8) or
// from a reason of the engine's own.
void ClearXPathFailure() noexcept;
void NoteXPathFailure(const xmlXPathContext* ctx, const std::string& expression,
                      const std::string& message) noexcept;
void NoteXPathFailure(const char16_t* reason) noexcept;

}  // namespace tvx::engine::detail
