// XPath 1.0 to any result type, the markup of one node, and the failure of
// the calling thread's last XPath expression. Beside the Node interface's
// SelectNodes, which takes node sets only.
#pragma once

#include <cstdint>
#include <string>

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

struct XPathValue {
  enum class Type { kNodeSet = 1, kBoolean = 2, kNumber = 3, kString = 4 };
  Type type = Type::kNodeSet;
  // XPath's boolean(), number() and string() of the result, whatever its type.
  bool boolean = false;
  double number = 0;
  std::u16string string;
  // Node sets: the nodes in document order, namespace nodes left out (pins
  // the document as a selection does). Empty for other types.
  Ref<NodeList> nodes;
};

// Why the calling thread's last XPath selection or evaluation failed. Each
// one resets it (failed false after a success).
struct XPathFailure {
  bool failed = false;
  std::u16string reason;  // the engine's message
  int32_t code = 0;       // kParseErrorBase + libxml2's error number, 0 when none
  // 1-based position in the expression (UTF-16 units), 0 when not known.
  uint64_t position = 0;
};
const XPathFailure& LastXPathFailure() noexcept;
void ClearLastXPathFailure() noexcept;

// Evaluates `xpath` with `context` as the context node, or the document node
// of `document` when context is null. `namespaces`: space-separated
// xmlns:p='uri' declarations (null: none); the document's selection
// namespaces are not used or changed. kInvalidArg when neither is given, the
// context is a namespace declaration or belongs to another document; kFail
// for a malformed expression or namespace list (LastXPathFailure tells why).
Status Evaluate(Document* document, Node* context, const char16_t* xpath,
                const char16_t* namespaces, XPathValue& value) noexcept;

// One node's markup in UTF-8: an element with its subtree, an attribute as
// name="value", text escaped, CDATA, comment and processing instruction as
// written in a document; the document node as its children, each followed
// by LF. Namespace declarations of ancestors are not repeated.
Status SerializeNode(Node* node, std::string& utf8) noexcept;

}  // namespace tvx::engine
