// SaxReader over libxml2's SAX2 push parser.
//
// The input is fed in chunks straight from the caller's buffer (libxml2 keeps
// only the unparsed tail of the current chunk), so a parse that a handler
// stops early never reads, copies or scans the rest of the buffer. The bytes
// are always decoded as UTF-8: encoding detection is switched off and the
// encoding declaration is ignored, so byte offsets are offsets into the
// caller's buffer. Errors never reach stderr: the context has its own
// structured error handler, and the thread's fallback handler is silenced for
// the duration of a parse.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "libtarvex/engine/libxml2/depth_limit.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/libxml2/unread_entities.h"
#include "libtarvex/engine/libxml2/xml_init.h"
#include "platform/utf.h"

namespace tvx::engine {
namespace {

// Feeding granularity: the first chunk is small and each next one twice the
// last, up to the largest. libxml2 looks over the whole of a fed chunk (for
// the last '<' and '>') before it parses on, so a message of a few kilobytes
// in front of its application data is fed without most of that data; long
// documents soon go in large chunks, which keeps the per-call overhead of
// xmlParseChunk out of the picture.
constexpr uint64_t kFirstChunkSize = 4 * 1024;
constexpr uint64_t kLargestChunkSize = 64 * 1024;

// Status of a malformed input: a parse-error status that carries libxml2's
// error number in its low bits (never kFail, which means "stopped").
constexpr uint32_t kParseErrorBase = 0xC00CE000u;
Status ParseErrorStatus(int xmlCode) {
  const uint32_t code = xmlCode > 0 ? static_cast<uint32_t>(xmlCode) & 0xFFFu : 0xFFFu;
  return static_cast<Status>(kParseErrorBase | code);
}

struct ParserCtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const noexcept {
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);  // made by the default startDocument
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;
using detail::kTooDeepMessage;
using detail::StartsTooDeep;

// Silences the thread's fallback error handler while it lives (errors raised
// without a parser context would otherwise go to stderr).
class QuietThreadErrors {
 public:
  QuietThreadErrors() noexcept
      : oldHandler_(xmlStructuredError), oldContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
  }
  ~QuietThreadErrors() { xmlSetStructuredErrorFunc(oldContext_, oldHandler_); }
  QuietThreadErrors(const QuietThreadErrors&) = delete;
  QuietThreadErrors& operator=(const QuietThreadErrors&) = delete;

 private:
  xmlStructuredErrorFunc oldHandler_;
  void* oldContext_;
};

// Names converted to UTF-16, by the parser's pointers. The parser interns
// element names, prefixes and namespace URIs in its dictionary for the whole
// parse, so one pointer (pair) always stands for the same text; documents
// use few distinct names, so nearly every lookup is a hit.
class NameCache {
 public:
  // The text of `first`, or of "second:first" when second is not null.
  const std::u16string& Get(const xmlChar* first, const xmlChar* second) {
    // Names lie a few bytes apart in the dictionary: mix all bits.
    const uint64_t key = reinterpret_cast<uintptr_t>(first) * 0x9E3779B97F4A7C15u ^
                         reinterpret_cast<uintptr_t>(second);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15u) >> 57];
    if (!slot.filled || slot.first != first || slot.second != second) {
      slot.filled = false;
      Convert(slot.value, first, second);
      slot.first = first;
      slot.second = second;
      slot.filled = true;
    }
    return slot.value;
  }

 private:
  struct Slot {
    const xmlChar* first = nullptr;
    const xmlChar* second = nullptr;
    bool filled = false;
    std::u16string value;
  };
  static void Append(std::u16string& out, const xmlChar* text) {
    if (!text) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t size = std::strlen(reinterpret_cast<const char*>(text));
    const size_t at = out.size();
    out.resize(at + platform::Utf8ToUtf16Length(bytes, size));
    if (out.size() > at) platform::Utf8ToUtf16(bytes, size, out.data() + at, out.size() - at);
  }
  static void Convert(std::u16string& out, const xmlChar* first, const xmlChar* second) {
    out.clear();
    if (second) {
      Append(out, second);
      out.push_back(u':');
    }
    Append(out, first);
  }

  std::array<Slot, 128> slots_;
};

// Where the parse ended and why; shared by the callbacks of one Parse call.
struct ParseState {
  xmlParserCtxt* main = nullptr;  // the document's context (entity content may use another)
  SaxContentHandler* content = nullptr;
  uint64_t baseOffset = 0;  // bytes skipped before the first fed byte (a UTF-8 BOM)

  bool stopped = false;  // a handler returned a failure
  Status handlerStatus = kOk;
  bool failed = false;  // libxml2 reported an error
  int errorCode = 0;

  // Character data seen so far, entity replacement text included, and the
  // most that the input may give: libxml2 re-parses an internal entity's text
  // at every reference when no tree is built, so an entity blow-up would
  // otherwise cost time quadratic in the input.
  uint64_t textBytes = 0;
  uint64_t textLimit = 0;
  std::u16string errorMessage;

  int32_t line = 0;
  int32_t column = 0;
  uint64_t offset = 0;

  // The names of the element being reported, valid during the call. Each
  // kind of name has a cache of its own, so no lookup of one call can replace
  // the text another lookup of the same call returned.
  NameCache uriNames, localNames, qualifiedNames;
  const std::u16string* nsUri = nullptr;
  const std::u16string* localName = nullptr;
  const std::u16string* qName = nullptr;

  bool Ended() const { return stopped || failed; }

  // Captures the position of the main document input, just past what the
  // parser has consumed.
  void CapturePosition() noexcept {
    if (!main || main->inputNr < 1 || !main->inputTab[0]) return;
    const xmlParserInput* in = main->inputTab[0];
    offset = baseOffset + in->consumed + static_cast<uint64_t>(in->cur - in->base);
    line = in->line;
    column = in->col;
  }
};

ParseState* StateOf(void* ctx) noexcept {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  return ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
}

const xmlChar kEmpty[] = "";

// Looks up the element's names: namespace URI (empty when none), local name
// and qualified name.
void ConvertNames(ParseState& s, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar* uri) {
  s.nsUri = &s.uriNames.Get(uri ? uri : kEmpty, nullptr);
  s.localName = &s.localNames.Get(localname, nullptr);
  s.qName = prefix ? &s.qualifiedNames.Get(localname, prefix) : s.localName;
}

void StopByHandler(ParseState& s, void* ctx, Status status) noexcept {
  s.stopped = true;
  s.handlerStatus = status;
  s.CapturePosition();  // before xmlStopParser resets the input
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

template <class Call>
void Deliver(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
             Call call) noexcept {
  ParseState* s = StateOf(ctx);
  if (!s || s->Ended() || !s->content) return;
  Status status;
  try {
    ConvertNames(*s, localname, prefix, uri);
    status = call(*s);
  } catch (...) {
    status = kOutOfMemory;
  }
  if (Failed(status)) StopByHandler(*s, ctx, status);
}

int32_t Len(const std::u16string* s) { return static_cast<int32_t>(s->size()); }

void FailTooDeep(ParseState& s, void* ctx) noexcept;

void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int, const xmlChar**, int, int, const xmlChar**) {
  ParseState* state = StateOf(ctx);
  if (state != nullptr && !state->Ended() && StartsTooDeep(static_cast<xmlParserCtxt*>(ctx))) {
    FailTooDeep(*state, ctx);
    return;
  }
  Deliver(ctx, localname, prefix, uri, [](ParseState& s) {
    return s.content->StartElement(s.nsUri->c_str(), Len(s.nsUri), s.localName->c_str(),
                                   Len(s.localName), s.qName->c_str(), Len(s.qName));
  });
}

void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  Deliver(ctx, localname, prefix, uri, [](ParseState& s) {
    return s.content->EndElement(s.nsUri->c_str(), Len(s.nsUri), s.localName->c_str(),
                                 Len(s.localName), s.qName->c_str(), Len(s.qName));
  });
}

// Keeps the first error (or error-level namespace problem); warnings are
// ignored. The parse is ended by the feeding loop, not from inside libxml2.
void OnStructuredError(void* ctx, xmlErrorPtr error) {
  ParseState* s = StateOf(ctx);
  if (!s || s->Ended() || !error || error->level < XML_ERR_ERROR) return;
  if (detail::IsNoWellFormednessError(error->code)) return;
  s->failed = true;
  s->errorCode = error->code;
  s->CapturePosition();
  s->line = error->line;
  s->column = error->int2;
  try {
    std::string text = error->message ? error->message : "XML parse error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    s->errorMessage = platform::Utf8ToUtf16(text);
  } catch (...) {
    s->errorMessage.clear();
  }
}

// Counts character data and ends the parse when entity expansion makes it
// more than the input could hold by a wide margin.
void OnCharacters(void* ctx, const xmlChar*, int len) {
  ParseState* s = StateOf(ctx);
  if (!s || s->Ended() || len <= 0) return;
  s->textBytes += static_cast<uint64_t>(len);
  if (s->textBytes <= s->textLimit) return;
  s->failed = true;
  s->errorCode = XML_ERR_ENTITY_LOOP;
  s->CapturePosition();
  try {
    s->errorMessage = u"Entity expansion exceeds the limit.";
  } catch (...) {
    s->errorMessage.clear();
  }
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  if (s->main && s->main != ctx) xmlStopParser(s->main);
}

// The element starting is below kMaxElementDepth: a parse error, as a load
// gives.
void FailTooDeep(ParseState& s, void* ctx) noexcept {
  s.failed = true;
  s.errorCode = XML_ERR_INTERNAL_ERROR;
  s.CapturePosition();
  try {
    s.errorMessage = platform::Utf8ToUtf16(kTooDeepMessage);
  } catch (...) {
    s.errorMessage.clear();
  }
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  if (s.main && s.main != ctx) xmlStopParser(s.main);
}

// Never loads an external entity or DTD.
xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlSAXHandler MakeHandler() {
  xmlSAXHandler h;
  std::memset(&h, 0, sizeof h);
  // The defaults keep the internal subset (entity declarations) working;
  // everything that would build a tree or print is replaced or removed.
  xmlSAXVersion(&h, 2);
  h.startElementNs = OnStartElement;
  h.endElementNs = OnEndElement;
  h.startElement = nullptr;
  h.endElement = nullptr;
  h.characters = OnCharacters;
  h.ignorableWhitespace = OnCharacters;
  h.cdataBlock = OnCharacters;
  h.comment = nullptr;
  h.processingInstruction = nullptr;
  h.reference = nullptr;
  h.resolveEntity = OnResolveEntity;
  h.externalSubset = OnExternalSubset;
  h.warning = nullptr;
  h.error = nullptr;
  h.fatalError = nullptr;
  h.serror = OnStructuredError;
  return h;
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;

class LibxmlSaxReader final : public SaxReader {
 public:
  Status PutContentHandler(SaxContentHandler* handler) noexcept override {
    content_ = handler;
    return kOk;
  }
  Status PutErrorHandler(SaxErrorHandler* handler) noexcept override {
    error_ = handler;
    return kOk;
  }
  Status Parse(const uint8_t* data, uint64_t size) noexcept override;
  uint64_t StopOffset() const noexcept override { return stopOffset_; }

 private:
  Status Report(ParseState& s, xmlParserCtxt* ctxt) noexcept;

  SaxContentHandler* content_ = nullptr;
  SaxErrorHandler* error_ = nullptr;
  uint64_t stopOffset_ = 0;
};

Status LibxmlSaxReader::Parse(const uint8_t* data, uint64_t size) noexcept {
  stopOffset_ = 0;
  if (!data && size != 0) return kPointer;
  EnsureLibxmlInitialized();
  QuietThreadErrors quiet;

  ParseState state;
  state.content = content_;
  uint64_t pos = 0;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) pos = 3;
  state.baseOffset = pos;
  constexpr uint64_t kTextSlack = uint64_t{1} << 20;
  state.textLimit = size > (UINT64_MAX - kTextSlack) / 10 ? UINT64_MAX : size * 10 + kTextSlack;

  xmlSAXHandler handler = MakeHandler();
  ParserCtxtPtr ctxt(xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr));
  if (!ctxt) return kOutOfMemory;
  ctxt->_private = &state;
  state.main = ctxt.get();
  xmlCtxtUseOptions(ctxt.get(), kParseOptions);
  // Fixes the decoding to UTF-8 before any byte arrives, so that no
  // detection from the first bytes takes place.
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);

  uint64_t chunk = kFirstChunkSize;
  while (pos < size && !state.Ended()) {
    const uint64_t n = std::min(chunk, size - pos);
    chunk = std::min(chunk * 2, kLargestChunkSize);
    const int rc = xmlParseChunk(ctxt.get(), reinterpret_cast<const char*>(data + pos),
                                 static_cast<int>(n), 0);
    pos += n;
    if (rc != 0 && !state.Ended()) break;
  }
  if (!state.Ended()) xmlParseChunk(ctxt.get(), nullptr, 0, 1);
  return Report(state, ctxt.get());
}

// Tells the error handler where and why the parse ended and gives Parse's
// result.
Status LibxmlSaxReader::Report(ParseState& s, xmlParserCtxt* ctxt) noexcept {
  if (s.stopped) {
    stopOffset_ = s.offset;
    FixedSaxLocator where(s.line, s.column);
    if (error_) error_->FatalError(&where, kSaxStoppedMessage, s.handlerStatus);
    return s.handlerStatus;
  }
  if (!s.failed && (!ctxt->wellFormed || !ctxt->nsWellFormed ||
                    (ctxt->errNo != 0 && !detail::IsNoWellFormednessError(ctxt->errNo)))) {
    // An error that bypassed the structured handler: report it all the same.
    s.failed = true;
    s.errorCode = ctxt->errNo;
    s.CapturePosition();
  }
  if (!s.failed) {
    s.CapturePosition();
    stopOffset_ = s.offset;
    return kOk;
  }
  stopOffset_ = s.offset;
  const Status status = ParseErrorStatus(s.errorCode);
  FixedSaxLocator where(s.line, s.column);
  const char16_t* message = s.errorMessage.empty() ? u"XML parse error" : s.errorMessage.c_str();
  if (error_) error_->FatalError(&where, message, status);
  return status;
}

}  // namespace

Status SaxReader::Create(std::unique_ptr<SaxReader>& reader) noexcept {
  reader.reset(new (std::nothrow) LibxmlSaxReader());
  return reader ? kOk : kOutOfMemory;
}

}  // namespace tvx::engine
