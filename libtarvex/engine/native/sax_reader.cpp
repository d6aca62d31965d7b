// The native SaxReader: the document parser's SAX pass over the caller's
// buffer (never copied, never written, never read past the point where the
// parse stops), with the libxml2 engine's events, statuses, messages and
// positions.
#include <memory>
#include <new>
#include <string>

#include "libtarvex/engine/native/document_parser.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/tree_store.h"
#include "platform/utf.h"

namespace tvx::engine::native {
namespace {

// A parse error's status: the base with libxml2's number in the low bits.
Status ParseErrorStatus(int32_t code) noexcept {
  // Twelve bits hold the number: code 76 gives the base with 0x04C, while zero or a negative code
  // gives 0xFFF.
  const uint32_t number = code > 0 ? static_cast<uint32_t>(code) & 0xFFFu : 0xFFFu;
  return static_cast<Status>(kParseErrorBase | number);
}

// Hands the parser's elements to the content handler as UTF-16.
class ContentForwarder final : public ElementSink {
 public:
  explicit ContentForwarder(SaxContentHandler* handler) noexcept : handler_(handler) {}

  bool Start(std::string_view uri, std::string_view local, std::string_view qname) noexcept override {
    return Forward(uri, local, qname, true);
  }
  bool End(std::string_view uri, std::string_view local, std::string_view qname) noexcept override {
    return Forward(uri, local, qname, false);
  }
  Status HandlerStatus() const noexcept { return status_; }

 private:
  // Measures first, then converts into exactly that many units. An empty input leaves `out` empty
  // and skips the conversion. The resize may throw, which Forward catches.
  static void Convert(std::string_view in, std::u16string& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
    out.resize(platform::Utf8ToUtf16Length(bytes, in.size()));
    if (!out.empty()) platform::Utf8ToUtf16(bytes, in.size(), out.data(), out.size());
  }
  // The common path of Start and End. Without a handler it accepts everything, so the parse still
  // runs as a check. A false result asks the parser to stop, and status_ keeps the reason for
  // HandlerStatus. The three strings are members so that their storage serves again from one
  // element to the next.
  bool Forward(std::string_view uri, std::string_view local, std::string_view qname, bool start) noexcept {
    if (handler_ == nullptr) return true;
    try {
      Convert(uri, uri_);
      Convert(local, local_);
      Convert(qname, qname_);
    } catch (...) {
      // Running out of memory here stops the parse like a handler's refusal, and Parse reports it
      // the same way.
      status_ = kOutOfMemory;
      return false;
    }
    const auto n = [](const std::u16string& s) { return static_cast<int32_t>(s.size()); };
    status_ = start ? handler_->StartElement(uri_.c_str(), n(uri_), local_.c_str(), n(local_), qname_.c_str(), n(qname_))
                    : handler_->EndElement(uri_.c_str(), n(uri_), local_.c_str(), n(local_), qname_.c_str(), n(qname_));
    return !Failed(status_);
  }

  SaxContentHandler* handler_;
  Status status_ = kOk;
  std::u16string uri_, local_, qname_;
};

// Keeps both handlers as plain pointers it does not own, so they must stay alive while Parse may
// call them. Each Parse makes its own store, context and parser; only the handlers and the last
// stop offset live on between calls.
class NativeSaxReader final : public SaxReader {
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
  SaxContentHandler* content_ = nullptr;
  SaxErrorHandler* error_ = nullptr;
  uint64_t stopOffset_ = 0;
};

Status NativeSaxReader::Parse(const uint8_t* data, uint64_t size) noexcept {
  stopOffset_ = 0;
  if (data == nullptr && size != 0) return kPointer;
  uint64_t skipped = 0;
  // The parser sees the text after the byte-order mark, so its offsets start there. StopOffset
  // counts in the caller's buffer: with a mark, a stop at offset 10 of the text is reported as 13.
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) skipped = 3;
  // Keeps the narrowing to size_t below free of loss where size_t has 32 bits.
  if (size - skipped > static_cast<uint64_t>(SIZE_MAX / 2)) return kOutOfMemory;
  // The store keeps the namespace URIs and the document type of the pass.
  std::unique_ptr<Tree> store = Tree::Create();
  if (store == nullptr) return kOutOfMemory;
  const char* text = reinterpret_cast<const char*>(data) + skipped;
  // Null data gets this far only with size 0; an empty literal then gives the context a real
  // pointer to start from.
  ParseContext ctx(text != nullptr ? text : "", static_cast<size_t>(size - skipped));
  ctx.keepTrailingSpaces = true;
  ContentForwarder forward(content_);
  ParseOptions options;
  DocumentParser parser(ctx, store.get(), store->DocumentNode(), &forward, options);
  const bool ok = parser.Run();
  // Asked before the result of Run is looked at: a stop by the content handler carries the
  // handler's own status and a fixed message, not a parse error's number. Offset and position are
  // both taken from the parser's cursor.
  if (parser.StoppedBySink()) {
    stopOffset_ = skipped + static_cast<uint64_t>(parser.Cursor() - ctx.begin);
    const TextPosition at = ctx.PositionOf(parser.Cursor());
    FixedSaxLocator where(at.line, at.column);
    if (error_ != nullptr) error_->FatalError(&where, kSaxStoppedMessage, forward.HandlerStatus());
    return forward.HandlerStatus();
  }
  if (ok) {
    stopOffset_ = skipped + static_cast<uint64_t>(parser.Cursor() - ctx.begin);
    return kOk;
  }
  // The run failed, yet neither the handler nor a recorded fault explains it: this is reported as
  // memory running out.
  if (!ctx.Failed()) return kOutOfMemory;
  // An offset of UINT64_MAX means the failure has none; the parser's cursor then gives the stop
  // offset.
  const ParseFailure& failure = ctx.Failure();
  // libxml2's reader tells the main input's position, also for a fault in
  // an entity's text.
  stopOffset_ = skipped + (failure.offset != UINT64_MAX && !parser.FailedInEntity()
                               ? failure.offset
                               : static_cast<uint64_t>(parser.Cursor() - ctx.begin));
  const Status status = ParseErrorStatus(failure.code);
  std::u16string message;
  // A message that cannot be converted must not hide the fault: it is dropped, the handler gets
  // the fixed text below, and the status stays that of the parse error.
  try {
    message = platform::Utf8ToUtf16(failure.message);
  } catch (...) {
    message.clear();
  }
  FixedSaxLocator where(failure.line, failure.column);
  if (error_ != nullptr) error_->FatalError(&where, message.empty() ? u"XML parse error" : message.c_str(), status);
  return status;
}

}  // namespace

Status CreateSaxReader(std::unique_ptr<SaxReader>& reader) noexcept {
  // The nothrow form gives null when memory is short, which becomes a status instead of an
  // exception leaving a noexcept function.
  reader.reset(new (std::nothrow) NativeSaxReader());
  return reader ? kOk : kOutOfMemory;
}

}  // namespace tvx::engine::native
