// Makes the native engine the library's engine: the interface's free
// functions forward to it. Built only with TVX_ENGINE=native.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine {

// Each definition here is the one the linker finds for the interface's declaration, so linking a
// second engine's definitions beside it would give duplicate symbols.
Status Document::Create(Ref<Document>& document) noexcept { return native::CreateDocument(document); }
Status SaxReader::Create(std::unique_ptr<SaxReader>& reader) noexcept {
  return native::CreateSaxReader(reader);
}
bool HasEncodingConverter(const char16_t* name) noexcept { return native::HasEncodingConverter(name); }
// The status and the found reference pass through untouched, so the native engine alone decides
// how "no such node" is told apart from a failure.
Status Navigate(Node* node, Step step, Ref<Node>& found) noexcept {
  return native::Navigate(node, step, found);
}
// Hands on the native engine's own record by reference, without a copy; a caller that needs it
// later must copy it.
const XPathFailure& LastXPathFailure() noexcept { return native::LastXPathFailure(); }
void ClearLastXPathFailure() noexcept { native::ClearLastXPathFailure(); }
Status Evaluate(Document* document, Node* context, const char16_t* xpath,
                const char16_t* namespaces, XPathValue& value) noexcept {
  return native::Evaluate(document, context, xpath, namespaces, value);
}
Status SerializeNode(Node* node, std::string& utf8) noexcept {
  return native::SerializeNode(node, utf8);
}
OrphanStats GetOrphanStats(Document& document) noexcept { return native::GetOrphanStats(document); }

}  // namespace tvx::engine
