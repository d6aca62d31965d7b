// What XPath selection (xpath.cpp) and evaluation (evaluate.cpp) share.
#pragma once

#include <libxml/xpath.h>

#include "libtarvex/engine/selection_namespaces.h"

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

// The context's error handler: libxml2 keeps the error in the context's
// lastError, from which the failure is read; nothing is printed.
inline void IgnoreXPathError(void*, xmlError*) {}

// Node types an XPath result may hand out (not namespace nodes, nor
// anything of a document type).
bool IsResultType(xmlElementType t) noexcept;

// The calling thread's last XPath failure: cleared by each attempt, set from
// the context's last error (with its position in `expression`, UTF-8) or
// from a reason of the engine's own.
void ClearXPathFailure() noexcept;
void NoteXPathFailure(const xmlXPathContext* ctx, const std::string& expression) noexcept;
void NoteXPathFailure(const char16_t* reason) noexcept;

}  // namespace tvx::engine::detail
