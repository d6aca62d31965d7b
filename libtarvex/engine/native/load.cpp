// DocImpl's loads: UTF-8 text parsed where it lies (other encodings first
// decoded into a buffer of the load's), into a new tree that keeps copies
// of its strings; the tree installed when it is well formed.
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "libtarvex/engine/document_file.h"
#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/decode_document.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/parser.h"

namespace tvx::engine::native {
namespace {

constexpr int32_t kNoMemoryError = 2;  // libxml2's number for exhausted memory

}  // namespace

void DocImpl::FailLoad(ParseErrorKind kind, std::u16string reason, int32_t code, int32_t line,
                       int32_t column, uint64_t offset) noexcept {
  parseError_.reason = std::move(reason);
  parseError_.errorCode = code;
  parseError_.line = line;
  parseError_.column = column;
  parseError_.kind = kind;
  parseError_.offset = offset;
}

Status DocImpl::FailTooLarge() noexcept {
  try {
    FailLoad(ParseErrorKind::kTooLarge, kTooLargeReason,
             static_cast<int32_t>(kParseErrorBase + kNoMemoryError), 0, 0);
    return kFalse;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::ParseInto(std::unique_ptr<Tree> store, const char* text, size_t size, bool& ok,
                          const DecodedInput* decoded) noexcept {
  ok = false;
  ParseContext ctx(text, size);
  ctx.tree = store.get();
  ParseOptions options;
  options.keepBlanks = keepBlanks_;
  ParseOutcome outcome;
  store->SetInputSize(size);
  if (!ParseDocument(ctx, *store, store->DocumentNode(), options, outcome)) {
    if (!ctx.Failed()) return kOutOfMemory;
    const ParseFailure& failure = ctx.Failure();
    if (decoded != nullptr) {
      const Status first = ConversionFaultFirst(*decoded, failure.offset, parseError_);
      if (first != kFalse) return first == kOk ? kFalse : first;
    }
    try {
      // The parser's offset is one in the decoded text.
      const uint64_t offset = decoded != nullptr && failure.offset != UINT64_MAX
                                  ? decoded->InputOffset(failure.offset)
                                  : failure.offset;
      FailLoad(failure.kind, text::ToU16(failure.message),
               static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(failure.code)),
               failure.line, failure.column, offset);
    } catch (...) {
      return kOutOfMemory;
    }
    return kFalse;
  }
  if (decoded != nullptr) {
    const Status refused = RefusalAfterParse(*decoded, parseError_);
    if (refused != kFalse) return refused == kOk ? kFalse : refused;
    DropDeclarationNotKept(*decoded, *store);
  }
  if (const Status s = AdoptTree(std::move(store)); s != kOk) return s;
  rootEndLine_ = outcome.rootEnd.line;
  rootEndColumn_ = outcome.rootEnd.column;
  ok = true;
  return kOk;
}

Status DocImpl::LoadXML(const char16_t* text, bool& ok) noexcept {
  ok = false;
  if (text == nullptr) return kInvalidArg;
  try {
    const std::string utf8 = text::ToUtf8(text);
    return LoadUtf8(utf8.data(), utf8.size(), ok);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::BeginLoad(const char* bytes, uint64_t size, bool& ok) noexcept {
  ok = false;
  if (bytes == nullptr && size != 0) return kInvalidArg;
  rootEndLine_ = rootEndColumn_ = 0;
  parseError_ = ParseError{};
  return kOk;
}

Status DocImpl::LoadUtf8(const char* bytes, uint64_t size, bool& ok) noexcept {
  if (const Status s = BeginLoad(bytes, size, ok); s != kOk) return s;
  const bool bom = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
  if (bom) {
    bytes += 3;
    size -= 3;
  }
  if (size > static_cast<uint64_t>(INT_MAX)) return FailTooLarge();
  std::unique_ptr<Tree> store = Tree::Create();
  if (store == nullptr) return kOutOfMemory;
  store->SetEncodingRecorded(true);  // as libxml2 records UTF-8 for it
  // The caller's bytes, read in place (an empty text at a pointer that
  // is never null).
  const Status s = ParseInto(std::move(store), size != 0 ? bytes : "", static_cast<size_t>(size), ok);
  if (bom && !ok && parseError_.offset != UINT64_MAX) parseError_.offset += 3;
  return s;
}

Status DocImpl::LoadBytes(const char* bytes, uint64_t size, bool& ok) noexcept {
  if (const Status s = BeginLoad(bytes, size, ok); s != kOk) return s;
  if (size > static_cast<uint64_t>(INT_MAX)) return FailTooLarge();
  std::unique_ptr<Tree> store = Tree::Create();
  if (store == nullptr) return kOutOfMemory;
  // The decoded text (UTF-8 bytes in place, else a conversion the input
  // holds) lives until the parse is done.
  DecodedInput input;
  const Status s = DecodeDocument(*store, bytes, static_cast<size_t>(size), input, parseError_);
  if (s != kOk) return s;
  const std::string_view text = input.text();
  return ParseInto(std::move(store), text.empty() ? "" : text.data(), text.size(), ok, &input);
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
      rootEndLine_ = rootEndColumn_ = 0;
      FailLoad(ParseErrorKind::kFile, std::move(reason), FileErrorStatus(error), 0, 0);
      return kFalse;
    }
    return LoadBytes(bytes.data(), bytes.size(), ok);
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
