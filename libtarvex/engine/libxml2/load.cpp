// Loading: libxml2's parser with every reported error fatal, no network, no
// external entity or DTD, bounded entity expansion and depth; then the tree
// is brought into the engine's shape (declaration as an "xml" processing
// instruction, document type declaration out of the child list, white-space
// text dropped outside xml:space="preserve").
//
// External entities are left unread (unread_entities.h): no file is read
// and no connection made; anything that would still open one (resolveEntity)
// makes the load fail with the code kParseErrorBase + XML_IO_LOAD_ERROR.
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "libtarvex/engine/libxml2/blank_text.h"
#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/document_file.h"
#include "libtarvex/engine/libxml2/depth_limit.h"
#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/libxml2/unread_entities.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine::detail {
namespace {

struct LoadErrors {
  bool failed = false;
  std::string message;
  int code = 0;
  int line = 0;
  int column = 0;

  uint64_t offset = UINT64_MAX;

  void Set(const std::string& text, int errorCode, int atLine, int atColumn,
           uint64_t atOffset = UINT64_MAX) {
    if (failed) return;  // the first error is the reason
    failed = true;
    message = text;
    code = errorCode;
    line = atLine;
    column = atColumn;
    offset = atOffset;
  }
  void Add(const xmlError* e, uint64_t atOffset = UINT64_MAX) noexcept {
    if (e == nullptr || e->level < XML_ERR_ERROR) return;  // warnings do not fail
    // Validity checks that libxml2 makes while it builds the tree (an xml:id
    // that is not an NCName, an ID given twice) say nothing of well-formedness,
    // and documents are not validated.
    if (e->domain == XML_FROM_VALID || e->domain == XML_FROM_DTD) return;
    if (IsNoWellFormednessError(e->code)) return;
    try {
      Set(e->message != nullptr ? e->message : "parse error", e->code, e->line, e->int2, atOffset);
    } catch (...) {
      failed = true;
    }
  }
};

LoadErrors& ErrorsOf(void* ctx) {
  return *static_cast<LoadErrors*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

// The byte offset in the main input where the parser stands (inside an
// entity's text there is none).
uint64_t MainInputOffset(xmlParserCtxt* ctxt) noexcept {
  if (ctxt->inputNr != 1) return UINT64_MAX;
  const long consumed = xmlByteConsumed(ctxt);
  return consumed >= 0 ? static_cast<uint64_t>(consumed) : UINT64_MAX;
}

void OnContextError(void* ctx, xmlError* error) {
  ErrorsOf(ctx).Add(error, MainInputOffset(static_cast<xmlParserCtxt*>(ctx)));
}
void OnThreadError(void* errors, xmlError* error) { static_cast<LoadErrors*>(errors)->Add(error); }

// Ends the parse with the error reason() gives, at the parser's position.
template <class Reason>
void StopWithError(xmlParserCtxt* ctxt, int code, uint64_t offset, Reason reason) noexcept {
  try {
    const int line = ctxt->input != nullptr ? ctxt->input->line : 0;
    const int column = ctxt->input != nullptr ? ctxt->input->col : 0;
    ErrorsOf(ctxt).Set(reason(), code, line, column, offset);
  } catch (...) {
    ErrorsOf(ctxt).failed = true;
  }
  xmlStopParser(ctxt);
}

void RefuseExternal(xmlParserCtxt* ctxt, const xmlChar* name) {
  StopWithError(ctxt, XML_IO_LOAD_ERROR, MainInputOffset(ctxt), [name] {
    std::string text = "External entity '";
    text += reinterpret_cast<const char*>(name);
    text += "' is not loaded.";
    return text;
  });
}

xmlParserInput* RefuseResolve(void* ctx, const xmlChar*, const xmlChar* systemId) {
  RefuseExternal(static_cast<xmlParserCtxt*>(ctx), systemId != nullptr ? systemId : BAD_CAST "");
  return nullptr;
}

// Element levels beyond kMaxElementDepth end the parse with an error.
void DepthCheckedStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                              int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  if (StartsTooDeep(ctxt)) {
    StopWithError(ctxt, XML_ERR_INTERNAL_ERROR, UINT64_MAX, [] { return std::string(kTooDeepMessage); });
    return;
  }
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                        nbDefaulted, attributes);
}

// Each CDATA section of the text stays a node of its own: libxml2 would
// append a section to a CDATA node just before it (also when dropped white
// space stood between them). The whole section comes in one call, as the
// document parser (not the push parser) reads it.
void SeparateCDataBlock(void* ctx, const xmlChar* value, int len) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  xmlNode* parent = ctxt->node;
  if (parent == nullptr || parent->last == nullptr || parent->last->type != XML_CDATA_SECTION_NODE) {
    xmlSAX2CDataBlock(ctx, value, len);
    return;
  }
  xmlNode* section = xmlNewCDataBlock(ctxt->myDoc, value, len);
  if (section == nullptr || xmlAddChild(parent, section) == nullptr) {
    xmlFreeNode(section);
    ErrorsOf(ctxt).failed = true;  // out of memory
    xmlStopParser(ctxt);
  }
}

// The text handed to the parser piece by piece.
struct TextReader {
  const char* at;
  size_t left;
  static int Read(void* context, char* buffer, int capacity) noexcept {
    auto* r = static_cast<TextReader*>(context);
    const size_t n = capacity > 0 ? std::min(r->left, static_cast<size_t>(capacity)) : 0;
    std::memcpy(buffer, r->at, n);
    r->at += n;
    r->left -= n;
    return static_cast<int>(n);
  }
};

// A parser context reading from `reader` (as xmlCreateIOParserCtxt makes
// one, which loses its input buffer when the input cannot be made).
xmlParserCtxt* NewReadingContext(TextReader& reader) noexcept {
  xmlParserCtxt* ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  xmlParserInputBuffer* buffer = xmlAllocParserInputBuffer(XML_CHAR_ENCODING_NONE);
  if (buffer == nullptr) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  buffer->context = &reader;
  buffer->readcallback = TextReader::Read;
  buffer->closecallback = nullptr;
  xmlParserInput* input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (input == nullptr) {
    xmlFreeParserInputBuffer(buffer);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (inputPush(ctxt, input) < 0) {  // the input is freed with its buffer
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const noexcept {
    if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
  }
};
struct DocDeleter {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};

bool IsUtf8Name(const std::string& e) {
  return xmlStrcasecmp(X(e), BAD_CAST "UTF-8") == 0 || xmlStrcasecmp(X(e), BAD_CAST "UTF8") == 0;
}
bool IsUtf16Name(const std::string& e) {
  return xmlStrncasecmp(X(e), BAD_CAST "UTF-16", 6) == 0 ||
         xmlStrncasecmp(X(e), BAD_CAST "UTF16", 5) == 0 ||
         xmlStrcasecmp(X(e), BAD_CAST "ISO-10646-UCS-2") == 0 ||
         xmlStrcasecmp(X(e), BAD_CAST "UCS-2") == 0;
}

// Errors of the bytes' encoding rather than of the XML they hold.
bool IsEncodingError(int code, const std::string& message) {
  switch (code) {
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_INVALID_ENCODING:
    case XML_I18N_NO_NAME:
    case XML_I18N_NO_HANDLER:
    case XML_I18N_EXCESS_HANDLER:
    case XML_I18N_CONV_FAILED:
    case XML_I18N_NO_OUTPUT:
      return true;
    case XML_ERR_INVALID_CHAR:  // also a character XML does not allow
      return message.rfind("Input is not proper UTF-8", 0) == 0;
    default:
      return false;
  }
}

}  // namespace

void DocImpl::FailLoad(ParseErrorKind kind, std::u16string reason, int32_t code, int32_t line,
                       int32_t column, uint64_t offset) {
  parseError_.reason = std::move(reason);
  parseError_.errorCode = code;
  parseError_.line = line;
  parseError_.column = column;
  parseError_.kind = kind;
  parseError_.offset = offset;
}

Status DocImpl::FailTooLarge() {
  FailLoad(ParseErrorKind::kTooLarge, kTooLargeReason,
           static_cast<int32_t>(kParseErrorBase + XML_ERR_NO_MEMORY), 0, 0);
  return kFalse;
}

Status DocImpl::ParseInto(const char* data, size_t size, bool ignoreDeclaredEncoding,
                          bool& ok) noexcept {
  ok = false;
  rootEndLine_ = rootEndColumn_ = 0;
  try {
    parseError_ = ParseError{};
    if (size > static_cast<size_t>(INT_MAX)) return FailTooLarge();
    if (size == 0) {
      FailLoad(ParseErrorKind::kNotWellFormed, u"Document is empty",
               static_cast<int32_t>(kParseErrorBase + XML_ERR_DOCUMENT_EMPTY), 1, 1, 0);
      return kFalse;
    }
    // The parser reads the text in pieces and lets go of what it parsed,
    // instead of a copy of the whole text beside the tree it builds.
    TextReader reader{data, size};
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(NewReadingContext(reader));
    if (!ctxt) return kOutOfMemory;
    LoadErrors errors;
    ctxt->_private = &errors;
    xmlSAXHandler* sax = ctxt->sax;
    sax->serror = OnContextError;
    sax->resolveEntity = RefuseResolve;
    sax->startElementNs = DepthCheckedStartElement;
    sax->cdataBlock = SeparateCDataBlock;
    // Internal entities are expanded; libxml2's amplification, text and name
    // limits stay in force (no XML_PARSE_HUGE); element depth is bounded by
    // kMaxElementDepth (DepthCheckedStartElement).
    int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_COMPACT;
    if (ignoreDeclaredEncoding) {
      options |= XML_PARSE_IGNORE_ENC;
      ctxt->encoding = xmlStrdup(BAD_CAST "UTF-8");  // no detection either
    }
    xmlCtxtUseOptions(ctxt.get(), options);
    LeaveExternalEntitiesUnread(ctxt.get());
    BlankTextFilter blanks(ctxt.get(), keepBlanks_);
    {
      ScopedErrorCapture capture(OnThreadError, &errors);
      xmlParseDocument(ctxt.get());
    }
    std::unique_ptr<xmlDoc, DocDeleter> parsed(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (blanks.Failed()) return kOutOfMemory;
    if (!errors.failed && (!ctxt->wellFormed || !ctxt->nsWellFormed || !parsed)) {
      errors.Set("The document is not well formed.", ctxt->errNo, ctxt->input ? ctxt->input->line : 0, 0);
    }
    std::string declaration;
    ByteOrderMark bom = ByteOrderMark::kNone;
    const bool hasDeclaration = ExtractDeclaration(data, size, declaration, bom);
    // libxml2 lets a version of "1." pass; the declaration is written back
    // as it stands, so it is held to the grammar.
    if (!errors.failed && hasDeclaration && !ParseDeclarationData(declaration, nullptr)) {
      errors.Set("The XML declaration is malformed.", XML_ERR_VERSION_MISSING, 1, 1, 0);
    }
    if (!errors.failed && hasDeclaration && !ignoreDeclaredEncoding) {
      std::string encoding;
      ParseDeclarationData(declaration, &encoding);
      const bool contradicts = !encoding.empty() &&
                               ((bom == ByteOrderMark::kUtf8 && !IsUtf8Name(encoding)) ||
                                (bom == ByteOrderMark::kUtf16 && !IsUtf16Name(encoding)));
      if (contradicts) {
        errors.Set("The encoding in the declaration contradicts the byte-order mark.",
                   XML_ERR_INVALID_ENCODING, 1, 1, 0);
      }
    }
    if (errors.failed) {
      std::string reason = errors.message;
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ' || reason.back() == '\r')) {
        reason.pop_back();
      }
      const ParseErrorKind kind = IsEncodingError(errors.code, errors.message)
                                      ? ParseErrorKind::kEncoding
                                      : ParseErrorKind::kNotWellFormed;
      FailLoad(kind, ToU16(reason),
               static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(errors.code)),
               errors.line, errors.column, errors.offset);
      return kFalse;
    }
    xmlDoc* doc = parsed.get();
    const bool hasDocumentType = doc->intSubset != nullptr;
    xmlNode* afterDocumentType = nullptr;
    if (hasDocumentType) {
      // Kept for serialization only: out of the child list, so that no walk
      // and no XPath step reaches it or anything inside it. Serialization
      // writes it back in front of the node that followed it.
      afterDocumentType = doc->intSubset->next;
      UnlinkRaw(reinterpret_cast<xmlNode*>(doc->intSubset));
    }
    // Entity content is copied into the tree without the events the filter
    // looks at: with a document type, the finished tree is walked as well.
    const bool declarationsToAdjust = !hasDocumentType ? blanks.DeclarationsToAdjust()
                                  : keepBlanks_    ? true  // not known: looked for when written
                                                   : DropWhiteSpaceText(doc);
    if (hasDeclaration) {
      xmlNode* pi = xmlNewDocPI(doc, BAD_CAST "xml", X(declaration));
      if (pi == nullptr) return kOutOfMemory;
      pi->parent = reinterpret_cast<xmlNode*>(doc);
      pi->next = doc->children;
      if (doc->children != nullptr) doc->children->prev = pi; else doc->last = pi;
      doc->children = pi;
    }
    Install(parsed.release());
    documentTypeBefore_ = afterDocumentType;
    // Until the next change, serialization need not look for declarations
    // to adjust.
    nothingToAdjustRevision_ = declarationsToAdjust ? 0 : revision_;
    rootEndLine_ = blanks.RootEndLine();
    rootEndColumn_ = blanks.RootEndColumn();
    ok = true;
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

void DocImpl::Install(xmlDoc* parsed) noexcept {
  parsed->_private = this;
  xmlDoc* old = doc_;
  doc_ = parsed;
  docProxy_ = nullptr;  // a proxy of the old document node stays with the old tree
  documentTypeBefore_ = nullptr;
  xpathCache_.reset();
  Touch();
  if (old == nullptr) return;
  if (liveProxies_ == 0 && pins_ == 0 && orphans_.Empty()) {
    xmlFreeDoc(old);
    return;
  }
  // Something still reaches the old tree: keep it until the document goes.
  try {
    retired_.push_back(old);
  } catch (...) {
    // Cannot record it: leak rather than free memory a reference reaches.
  }
}

Status DocImpl::LoadXML(const char16_t* text, bool& ok) noexcept {
  ok = false;
  if (text == nullptr) return kInvalidArg;
  try {
    const std::string utf8 = ToUtf8(text);
    return LoadUtf8(utf8.data(), utf8.size(), ok);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::LoadUtf8(const char* bytes, uint64_t size, bool& ok) noexcept {
  ok = false;
  if (bytes == nullptr && size != 0) return kInvalidArg;
  const bool bom = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
  if (bom) {
    bytes += 3;
    size -= 3;
  }
  const Status s = ParseInto(bytes, static_cast<size_t>(size), true, ok);
  if (bom && !ok && parseError_.offset != UINT64_MAX) parseError_.offset += 3;
  return s;
}

Status DocImpl::LoadBytes(const char* bytes, uint64_t size, bool& ok) noexcept {
  ok = false;
  if (bytes == nullptr && size != 0) return kInvalidArg;
  if (size > static_cast<uint64_t>(INT_MAX)) return FailTooLarge();
  return ParseInto(bytes, static_cast<size_t>(size), false, ok);
}

Status DocImpl::Load(const char16_t* path, bool& ok) noexcept {
  ok = false;
  if (path == nullptr) return kInvalidArg;
  try {
    std::string bytes;
    std::u16string reason;
    const int error = ReadDocumentFile(path, bytes, reason);
    // A file past the parser's limit fails as a text past it does, whatever
    // kind of file it is.
    if (error == EFBIG) return FailTooLarge();
    if (error != 0) {
      FailLoad(ParseErrorKind::kFile, std::move(reason), FileErrorStatus(error), 0, 0);
      return kFalse;
    }
    return ParseInto(bytes.data(), bytes.size(), false, ok);
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::detail
