/*
 * Wraps the library's C-style calls so that the commands get UTF-8 strings, byte vectors and owned
 * results. Variable-length results pass through a caller's buffer: a call reports the length it
 * needs, and a second call with a larger buffer follows where the first did not suffice. A failing
 * return code ends in Fail with the code in the message. Reasons for failed loads and XPath
 * expressions come from a record the library keeps per thread, so they must be read before another
 * call of the same group replaces them.
 */
#include "library.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::Node;
using zyrkaltarvex::String;

namespace {

std::string Code(uint32_t code) { return " (code " + std::to_string(code) + ")"; }

// The string protocol, read in one call when the guess is long enough.
template <class Get>
std::string ReadUtf8(Get get, const char* what) {
  TVCHAR small[256];
  uint32_t code = RC_FAILED;
  const uint64_t length = get(small, sizeof small / sizeof small[0], &code);
  if (code == RC_OK) return ToUtf8(String(small, static_cast<size_t>(length)));
  if (code != RC_BUFFER_SHORT) Fail(kExitFailed, std::string("cannot read ") + what + Code(code));
  // One element more than the reported length is needed: a value of 300 units does not fit the 256
  // of the first buffer and is read again into 301.
  std::vector<TVCHAR> buffer(static_cast<size_t>(length) + 1);
  get(buffer.data(), buffer.size(), &code);
  if (code != RC_OK) Fail(kExitFailed, std::string("cannot read ") + what + Code(code));
  return ToUtf8(String(buffer.data(), static_cast<size_t>(length)));
}

// The byte protocol: the size, then the bytes.
template <class Get>
Bytes ReadBytes(Get get, const char* what) {
  uint32_t code = RC_FAILED;
  const uint64_t size = get(nullptr, 0, &code);
  if (code != RC_OK) Fail(kExitFailed, std::string("cannot write ") + what + Code(code));
  Bytes bytes(static_cast<size_t>(size));
  // For an empty result the second call is left out, and `code` is still RC_OK from the size
  // query.
  if (size != 0) get(bytes.data(), size, &code);
  if (code != RC_OK) Fail(kExitFailed, std::string("cannot write ") + what + Code(code));
  return bytes;
}

// The reason of the thread's last failure of a group, "" when the library
// tells none; `info` is zero then.
std::string LastFailure(uint32_t group, TVX_FAILURE_INFO& info) {
  TVCHAR text[1024];
  uint32_t code = RC_FAILED;
  const uint64_t length = TvxGetLastFailure(group, &info, text, sizeof text / sizeof text[0], &code);
  if (code != RC_OK) {
    // Offset 0 is a real position, the first byte, so an unknown offset is marked with UINT64_MAX,
    // which LoadFailureLine checks for. Line, column and kind are zero.
    info = TVX_FAILURE_INFO{};
    info.offset = UINT64_MAX;
    return "";
  }
  std::string reason = ToUtf8(String(text, static_cast<size_t>(length)));
  // One line: the engine's reason may go on over several.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  // Each run of line ends becomes one separator: "a\r\nb" turns into "a; b". The trailing ones are
  // already gone, so the result never ends in "; ".
  for (size_t at; (at = reason.find_first_of("\r\n")) != std::string::npos;)
    reason.replace(at, reason.find_first_not_of("\r\n", at) - at, "; ");
  return reason;
}

// NaN and the infinities are spelled out because printf would write nan and inf. The %g format
// keeps six significant digits: 1234567 prints as 1.23457e+06.
std::string NumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

XPathResult Evaluate(const zyrkaltarvex::Document& doc, const std::string& xpath, const std::string& namespaces) {
  const String expr = Arg16(xpath, "XPATH");
  const String decls = Arg16(namespaces, "--ns");
  HTVXRESULT result = nullptr;
  // No declarations are passed as a null pointer, not as an empty string. On success the handle
  // goes to an XPathResult, which frees it.
  const uint32_t rc = TvxEvaluate(doc.get(), nullptr, expr.c_str(), namespaces.empty() ? nullptr : decls.c_str(), &result);
  if (rc == RC_OK) return XPathResult(result);
  // Only RC_FAILED is taken as a mistake in the expression or its declarations and ends with the
  // usage status; other codes count as a library failure.
  if (rc != RC_FAILED) Fail(kExitFailed, "cannot evaluate " + xpath + Code(rc));
  TVX_FAILURE_INFO info{};
  const std::string reason = LastFailure(TVX_LAST_XPATH, info);
  std::string message = "invalid XPath expression " + xpath;
  // Column 0 means that the library gave no position.
  if (info.column != 0) message += " at character " + std::to_string(info.column);
  if (!reason.empty()) message += ": " + reason;
  Fail(kExitUsage, message);
}

uint32_t ResultType(const XPathResult& result) {
  uint32_t type = 0;
  const uint32_t rc = TvxGetResultType(result.get(), &type);
  if (rc != RC_OK) Fail(kExitFailed, "cannot read the XPath result" + Code(rc));
  return type;
}

uint64_t NodeCount(const XPathResult& result) {
  uint32_t code = RC_FAILED;
  const uint64_t count = TvxGetResultNodeCount(result.get(), &code);
  if (code != RC_OK) Fail(kExitFailed, "cannot read the XPath result" + Code(code));
  return count;
}

Node NodeAt(const XPathResult& result, uint64_t index) {
  PNODE node = nullptr;
  const uint32_t rc = TvxGetResultNode(result.get(), index, &node);
  // A null node is refused even when the call reports success, so callers can use the returned
  // Node without a test of their own.
  if (rc != RC_OK || !node) Fail(kExitFailed, "cannot read a selected node" + Code(rc));
  return Node(node);
}

// Every result type other than boolean and number is read as a string through the default branch.
std::string ScalarText(const XPathResult& result) {
  switch (ResultType(result)) {
    case TVX_RESULT_BOOLEAN: {
      int32_t value = 0;
      const uint32_t rc = TvxGetResultBoolean(result.get(), &value);
      if (rc != RC_OK) Fail(kExitFailed, "cannot read the XPath result" + Code(rc));
      return value ? "true" : "false";
    }
    case TVX_RESULT_NUMBER: {
      double value = 0;
      const uint32_t rc = TvxGetResultNumber(result.get(), &value);
      if (rc != RC_OK) Fail(kExitFailed, "cannot read the XPath result" + Code(rc));
      return NumberText(value);
    }
    default:
      return ReadUtf8([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetResultString(result.get(), b, n, c); },
                      "the XPath result");
  }
}

uint32_t KindOf(const Node& node) {
  uint32_t kind = 0;
  const uint32_t rc = TvxGetNodeKind(node.get(), &kind);
  if (rc != RC_OK) Fail(kExitFailed, "cannot read a node's kind" + Code(rc));
  return kind;
}

// A kind not listed gives "unknown" instead of failing, since the name serves only for messages.
const char* KindName(uint32_t kind) noexcept {
  switch (kind) {
    case TVX_NODE_ELEMENT: return "element";
    case TVX_NODE_ATTRIBUTE: return "attribute";
    case TVX_NODE_TEXT: return "text";
    case TVX_NODE_CDATA: return "CDATA";
    case TVX_NODE_ENTITY_REFERENCE: return "entity reference";
    case TVX_NODE_PROCESSING_INSTRUCTION: return "processing instruction";
    case TVX_NODE_COMMENT: return "comment";
    case TVX_NODE_DOCUMENT: return "document";
  }
  return "unknown";
}

std::string NodeXml(const Node& node) {
  // Most nodes fit the first buffer: one call instead of a size query.
  thread_local std::vector<uint8_t> buffer(4096);
  uint32_t code = RC_FAILED;
  uint64_t size = TvxSerializeNode(node.get(), buffer.data(), buffer.size(), &code);
  if (code == RC_BUFFER_SHORT) {
    // The buffer belongs to the thread and never shrinks: after a node of 5000 bytes, later nodes
    // up to that size need one call. It may be longer than the current node and hold older bytes,
    // so the copy returned below is cut at `size`.
    buffer.resize(static_cast<size_t>(size));
    size = TvxSerializeNode(node.get(), buffer.data(), buffer.size(), &code);
  }
  if (code != RC_OK) Fail(kExitFailed, "cannot write a selected node" + Code(code));
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

std::string NodeString(const Node& node) {
  return ReadUtf8([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetNodeString(node.get(), b, n, c); },
                  "a node's value");
}

std::string NodeName(const Node& node) {
  return ReadUtf8([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetNodeName(node.get(), b, n, c); },
                  "a node's name");
}

// For `<a>x<b>y</b></a>` the XPath string-value is "xy", while the element's value is its first
// text, "x". Elements therefore take a different call from the other node kinds.
std::string NodeValue(const Node& node) {
  if (KindOf(node) != TVX_NODE_ELEMENT) return NodeString(node);
  return ReadUtf8([&](TVCHAR* b, uint64_t n, uint32_t* c) { return GetElementValue(node.get(), b, n, c); },
                  "an element's value");
}

Bytes Serialize(const zyrkaltarvex::Document& doc, uint32_t options) {
  return ReadBytes([&](uint8_t* b, uint64_t n, uint32_t* c) { return TvxSerialize(doc.get(), options, b, n, c); },
                   "the document");
}

// Call this straight after the failed load on the same thread. TryLoad, which may load the same
// bytes twice, builds the line for the image reading before it starts the XML reading.
std::string LoadFailureLine(const std::string& label, bool image) {
  TVX_FAILURE_INFO info{};
  const std::string reason = LastFailure(TVX_LAST_LOAD, info);
  // Appended piece by piece: GCC 12 at -O2 takes "literal" + std::string for
  // an overlapping copy (-Wrestrict).
  std::string line = label;
  // Parts the library does not know are left out. With all of them a line reads "a.img:3:7: reason
  // (byte 41 of the image)".
  if (info.line != 0) line.append(":").append(std::to_string(info.line)).append(":").append(std::to_string(info.column));
  line.append(": ").append(reason.empty() ? std::string("cannot be loaded") : reason);
  if (image && info.offset != UINT64_MAX) line.append(" (byte ").append(std::to_string(info.offset)).append(" of the image)");
  return line;
}

// Follows the same rule as LoadFailureLine: it describes the thread's latest load failure. The
// kind is zero when the library tells none.
uint32_t LastLoadFailureKind() {
  TVX_FAILURE_INFO info{};
  LastFailure(TVX_LAST_LOAD, info);
  return info.kind;
}

}  // namespace tarvex_tool
