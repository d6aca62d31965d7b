// The library's extension calls (prefix Tvx) as the tool uses them: results
// in UTF-8, owned handles, the last load failure as one line.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// An owned XPath result (TvxEvaluate).
class XPathResult {
 public:
  explicit XPathResult(HTVXRESULT result) noexcept : result_(result) {}
  XPathResult(XPathResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  XPathResult(const XPathResult&) = delete;
  XPathResult& operator=(const XPathResult&) = delete;
  ~XPathResult() { TvxFreeResult(result_); }
  HTVXRESULT get() const noexcept { return result_; }

 private:
  HTVXRESULT result_;
};

// Evaluates `xpath` from the document node of `doc` with the prefixes that
// `namespaces` declares ("xmlns:p='uri' ...", empty for none). Stops with
// kExitUsage, the position and the reason, when the expression or the
// declarations are not valid.
XPathResult Evaluate(const zyrkaltarvex::Document& doc, const std::string& xpath, const std::string& namespaces);
uint32_t ResultType(const XPathResult& result);
uint64_t NodeCount(const XPathResult& result);
zyrkaltarvex::Node NodeAt(const XPathResult& result, uint64_t index);
// A number, string or boolean result as xmllint --xpath prints it.
std::string ScalarText(const XPathResult& result);

uint32_t KindOf(const zyrkaltarvex::Node& node);
// "element", "attribute", "text", ... for messages.
const char* KindName(uint32_t kind) noexcept;
// The node's XML in UTF-8, as TvxSerializeNode writes it.
std::string NodeXml(const zyrkaltarvex::Node& node);
// The XPath string-value of the node, in UTF-8.
std::string NodeString(const zyrkaltarvex::Node& node);
// What `get` prints: an element's first text or CDATA child, any other
// node's string-value.
std::string NodeValue(const zyrkaltarvex::Node& node);
std::string NodeName(const zyrkaltarvex::Node& node);

// The document's XML text (no application data) as TvxSerialize writes it.
zyrkaltarvex::Bytes Serialize(const zyrkaltarvex::Document& doc, uint32_t options);

// The calling thread's last load failure: "LABEL:LINE:COLUMN: reason", with
// "(byte N of the image)" when `image`.
std::string LoadFailureLine(const std::string& label, bool image);
// Its kind (TVX_FAILURE_*).
uint32_t LastLoadFailureKind();

}  // namespace tarvex_tool
