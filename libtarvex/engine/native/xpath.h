// XPath 1.0 over the native tree: evaluation to any result type, which
// Evaluate uses and SelectNodeSet (xpath_select.h) wraps for the DOM's
// SelectNodes.
//
// Expressions are compiled once per document and text (XPathCache), and
// each thread keeps the last ones it compiled for the next documents; the
// evaluation follows XPath 1.0 and the libxml2 engine's rules: a namespace
// declaration is a result only as the context node itself, an attribute's
// text child and an entity reference never are, following:: from an
// attribute takes in its element's descendants. A failure is noted as the
// calling thread's XPath failure (LastXPathFailure): libxml2's error number,
// message and, for a malformed expression, the 1-based position.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

// Prefix bindings of an expression: (prefix, URI), both UTF-8.
using XPathBindings = std::vector<std::pair<std::string, std::string>>;

// The compiled expressions of one document (a bounded number; the oldest
// leave first) and its last selection, kept for the document's life.
struct XPathCache {
  XPathCache();
  ~XPathCache();
  XPathCache(const XPathCache&) = delete;
  XPathCache& operator=(const XPathCache&) = delete;
  struct Entries;
  Entries& entries() noexcept { return *entries_; }

 private:
  std::unique_ptr<Entries> entries_;
};

class DocumentType;

// What an evaluation needs of the document.
struct XPathScope {
  // The document node of the tree: what "/" selects, from a detached
  // subtree too, and where id() looks.
  TNode* document = nullptr;
  XPathCache* cache = nullptr;  // null: compile for this call only
  // The tree's document type, for the attributes it declares of type ID
  // (null: none).
  const DocumentType* dtd = nullptr;
};

// A result of any type, with XPath's conversions of it.
struct XPathResult {
  enum class Type { kNodeSet = 1, kBoolean = 2, kNumber = 3, kString = 4 };
  Type type = Type::kNodeSet;
  bool boolean = false;
  double number = 0;
  std::string string;         // UTF-8
  std::vector<TNode*> nodes;  // node sets: in document order
};

// Evaluates `xpath` with `context` (a node of scope.document's tree, or of a
// subtree detached from it; a namespace declaration too; null: the
// document node) as the context node. Node sets hold the nodes a caller may
// have, in document order, and their conversions are those of these nodes.
// With `nodeSetOnly` any other type fails ("The expression does not give a
// node set."). kInvalidArg for a null expression; kFail for a malformed
// expression or one that cannot be evaluated (the thread's failure tells
// why); kOutOfMemory.
Status EvaluateXPath(const XPathScope& scope, TNode* context, const char16_t* xpath,
                     const XPathBindings& bindings, bool nodeSetOnly,
                     XPathResult& result) noexcept;

}  // namespace tvx::engine::native
