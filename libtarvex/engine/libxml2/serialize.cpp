// Serialization: each top-level node followed by CR LF, no indentation, in
// the encoding that the "xml" processing instruction names (UTF-8 when none).
// The declaration is written as that node stands; libxml2 adds none. An
// element in no namespace inside a default namespace is written with
// xmlns="" (libxml2 would write it bare, and a re-read would put it in the
// default namespace); a declared URI with '&' is written with "&amp;".
#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/document_file.h"
#include "libtarvex/engine/libxml2/encoding_check.h"
#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/libxml2/namespaces.h"
#include "libtarvex/engine/libxml2/unread_entities.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine::detail {
namespace {

struct OutputCloser {
  void operator()(xmlOutputBuffer* out) const noexcept { xmlOutputBufferClose(out); }
};

struct HandlerCloser {
  void operator()(xmlCharEncodingHandler* h) const noexcept { xmlCharEncCloseFunc(h); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* b) const noexcept { xmlBufferFree(b); }
};

// The UTF-8 of `utf8` converted by `handler` in one call.
Status ConvertWhole(xmlCharEncodingHandler* handler, xmlBuf* utf8, SerializedText& text) {
  std::unique_ptr<xmlBuffer, BufferDeleter> in(xmlBufferCreate()), out(xmlBufferCreate());
  if (!in || !out) return kOutOfMemory;
  const size_t size = xmlBufUse(utf8);
  if (size > static_cast<size_t>(INT_MAX) / 4) return kFail;
  if (xmlBufferAdd(in.get(), xmlBufContent(utf8), static_cast<int>(size)) != 0) return kOutOfMemory;
  if (xmlCharEncOutFunc(handler, out.get(), in.get()) < 0 || xmlBufferLength(in.get()) != 0) return kFail;
  text = SerializedText::Of(std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                                        static_cast<size_t>(xmlBufferLength(out.get()))));
  return kOk;
}

std::string DeclaredEncoding(xmlDoc* doc) {
  std::string encoding;
  for (xmlNode* c = doc->children; c != nullptr; c = c->next) {
    if (c->type == XML_PI_NODE && xmlStrEqual(c->name, BAD_CAST "xml")) {
      ParseDeclarationData(reinterpret_cast<const char*>(c->content ? c->content : BAD_CAST ""),
                           &encoding);
      break;
    }
  }
  return encoding.empty() ? std::string("UTF-8") : encoding;
}

bool IsUtf8(const std::string& e) {
  return xmlStrcasecmp(X(e), BAD_CAST "UTF-8") == 0 || xmlStrcasecmp(X(e), BAD_CAST "UTF8") == 0;
}

}  // namespace

Status DocImpl::Serialize(SerializedText& text) noexcept {
  return SerializeWith(SaveOptions{}, text);
}

Status DocImpl::SerializeWith(const SaveOptions& options, SerializedText& text) noexcept {
  text = SerializedText{};
  try {
    ScopedErrorCapture quiet;
    const std::string encoding = DeclaredEncoding(doc_);
    xmlCharEncodingHandler* handler = nullptr;
    if (!IsUtf8(encoding)) {
      if (IsUnreadableEncoding(encoding)) {
        serializeFailure_ = ToU16("A document in the encoding " + encoding + " cannot be read back: it is not written.");
        return kUnencodable;
      }
      handler = xmlFindCharEncodingHandler(encoding.c_str());
      if (handler == nullptr) return kFail;  // an encoding no converter knows
      std::string why = EncodingCheck(encoding).FirstUnwritable(
          doc_, reinterpret_cast<xmlNode*>(doc_->intSubset));
      if (!why.empty()) {
        xmlCharEncCloseFunc(handler);
        serializeFailure_ = ToU16(why);
        return kUnencodable;
      }
    }
    // An ICU converter is given the whole text in one call: libxml2 hands
    // its output buffer's converter pieces of about 4000 bytes, each
    // converted as the end of the input, which with ICU breaks a character
    // cut at a seam (U+FFFD, or a failed save) and repeats a byte-order
    // mark or a shift there.
    std::unique_ptr<xmlCharEncodingHandler, HandlerCloser> whole;
#ifdef LIBXML_ICU_ENABLED
    if (handler != nullptr && handler->uconv_out != nullptr) whole.reset(std::exchange(handler, nullptr));
#endif
    std::unique_ptr<xmlOutputBuffer, OutputCloser> out(xmlAllocOutputBuffer(handler));
    if (!out) return kOutOfMemory;
    // No-namespace elements under a default namespace stay in no namespace
    // when read back, and URIs with '&' are escaped. A tree loaded without
    // such declarations and not changed since has none to adjust.
    std::optional<DeclarationsAsWritten> undeclared;
    if (revision_ != nothingToAdjustRevision_) undeclared.emplace(doc_);
    auto* dtd = reinterpret_cast<xmlNode*>(doc_->intSubset);
    const DocumentTypeAsWritten asWritten(doc_->intSubset);
    // With indentation libxml2 indents element content that holds no text,
    // by xmlTreeIndentString (two spaces) a level, with LF inside.
    const int format = options.indent ? 1 : 0;
    const char* lineEnd = options.lineFeed ? "\n" : "\r\n";
    const int lineEndSize = options.lineFeed ? 1 : 2;
    auto writeNode = [&](xmlNode* node) {
      xmlNodeDumpOutput(out.get(), doc_, node, 0, format, encoding.c_str());
      xmlOutputBufferWrite(out.get(), lineEndSize, lineEnd);
    };
    for (xmlNode* c = doc_->children; c != nullptr; c = c->next) {
      // The document type goes where it stood, and before the root, never
      // before the XML declaration.
      const bool declaration = c->type == XML_PI_NODE && xmlStrEqual(c->name, BAD_CAST "xml");
      if (dtd != nullptr && ((c == documentTypeBefore_ && !declaration) || c->type == XML_ELEMENT_NODE)) {
        writeNode(dtd);
        dtd = nullptr;
      }
      writeNode(c);
    }
    if (dtd != nullptr) writeNode(dtd);
    if (xmlOutputBufferFlush(out.get()) < 0 || out->error != 0) return kFail;
    if (whole) return ConvertWhole(whole.get(), out->buffer, text);
    // With a converter the encoded bytes are in `conv`; `buffer` holds UTF-8.
    // The output buffer itself is kept as their owner: no copy is made.
    xmlBuf* result = out->encoder != nullptr ? out->conv : out->buffer;
    if (result == nullptr) return kFail;
    const auto* data = reinterpret_cast<const char*>(xmlBufContent(result));
    const size_t size = xmlBufUse(result);
    // Should the shared owner fail to come about, it closes the buffer.
    std::shared_ptr<const void> owner(out.release(), [](const void* p) {
      xmlOutputBufferClose(static_cast<xmlOutputBuffer*>(const_cast<void*>(p)));
    });
    text = SerializedText{std::move(owner), data != nullptr ? data : "", size};
    return kOk;
  } catch (...) {
    text = SerializedText{};
    return kOutOfMemory;
  }
}

Status DocImpl::Save(const char16_t* path, bool noOverwrite) noexcept {
  return SaveWith(SaveOptions{}, path, noOverwrite);
}

Status DocImpl::SaveWith(const SaveOptions& options, const char16_t* path,
                         bool noOverwrite) noexcept {
  if (path == nullptr) return kInvalidArg;
  // Without a root element the file would not read back as a document.
  if (xmlDocGetRootElement(doc_) == nullptr) return kFail;
  SerializedText text;
  const Status s = SerializeWith(options, text);
  if (Failed(s)) return s;
  return WriteDocumentFile(path, text, noOverwrite);
}

}  // namespace tvx::engine::detail
