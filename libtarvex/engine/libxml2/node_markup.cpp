// The markup of one node in UTF-8, as libxml2 writes it inside a document;
// attributes (namespace declarations too) as name="value".
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <memory>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine {
namespace {

// Writes a node as UTF-8 markup. SerializeNode asks the handle for its type and picks one of two
// ways: an attribute is put together by hand from its name and text, while other kinds are dumped
// by libxml2 into a memory buffer and copied out. An exception on either way clears the result and
// becomes kOutOfMemory.
struct OutputCloser {
  void operator()(xmlOutputBuffer* out) const noexcept { xmlOutputBufferClose(out); }
};

// An attribute value between double quotes, escaped so that a read gives it back.
void AppendAttributeValue(const std::string& value, std::string& out) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Written plainly, tab and line breaks in an attribute value would be read back as spaces;
      // character references keep them.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

Status AttributeMarkup(Node* node, std::string& utf8) {
  std::u16string name, value;
  if (const Status s = node->GetNodeName(name); Failed(s)) return s;
  if (const Status s = node->GetText(value); Failed(s)) return s;
  utf8 = detail::ToUtf8(name.c_str());
  utf8 += "=\"";
  AppendAttributeValue(detail::ToUtf8(value.c_str()), utf8);
  utf8 += '"';
  return kOk;
}

Status DumpMarkup(xmlNode* node, std::string& utf8) {
  detail::ScopedErrorCapture quiet;
  std::unique_ptr<xmlOutputBuffer, OutputCloser> out(xmlAllocOutputBuffer(nullptr));
  if (!out) return kOutOfMemory;
  auto dump = [&](xmlNode* n) { xmlNodeDumpOutput(out.get(), n->doc, n, 0, 0, "UTF-8"); };
  if (node->type == XML_DOCUMENT_NODE) {
    // Children are dumped singly, with a line feed after each, the last one included.
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
      dump(c);
      xmlOutputBufferWrite(out.get(), 1, "\n");
    }
  } else {
    dump(node);
  }
  // Flushed before the result is read, so that a late write error shows in `error`. The content
  // belongs to `out` and goes with it, hence the copy.
  if (xmlOutputBufferFlush(out.get()) < 0 || out->error != 0) return kFail;
  const xmlChar* content = xmlOutputBufferGetContent(out.get());
  utf8.assign(content != nullptr ? reinterpret_cast<const char*>(content) : "",
              xmlOutputBufferGetSize(out.get()));
  return kOk;
}

}  // namespace

Status SerializeNode(Node* node, std::string& utf8) noexcept {
  utf8.clear();
  if (node == nullptr) return kInvalidArg;
  try {
    int32_t type = 0;
    if (const Status s = node->GetNodeType(type); Failed(s)) return s;
    // Decided before RawNode, since a handle for a namespace declaration is served from its name
    // and text alone.
    if (type == kAttributeNode) return AttributeMarkup(node, utf8);
    xmlNode* raw = detail::RawNode(node);
    if (raw == nullptr) return kFail;
    return DumpMarkup(raw, utf8);
  } catch (...) {
    utf8.clear();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine
