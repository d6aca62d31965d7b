// The loads of bytes in any encoding: the decoder's UTF-8 for the parse.
#include "libtarvex/engine/native/decode_document.h"

#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/decode.h"
#include "libtarvex/engine/native/tree_edit.h"

namespace tvx::engine::native {
namespace {

// Returns kFalse once `error` is filled, which the load passes on as its own status. The message
// conversion, the one step that may throw, comes first, so on kOutOfMemory the other fields are
// untouched.
Status Fail(const DecodeFailure& f, ParseError& error) noexcept {
  try {
    error.reason = text::ToU16(f.message);
  } catch (...) {
    return kOutOfMemory;
  }
  error.errorCode = static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(f.code));
  error.line = f.line;
  error.column = f.column;
  error.kind = f.kind;
  error.offset = f.offset;
  return kFalse;
}

}  // namespace

Status DecodeDocument(Tree& tree, const char* bytes, size_t byteCount, DecodedInput& input,
                      ParseError& error) noexcept {
  DecodeFailure failure;
  const Status s = DecodeDocument(bytes, byteCount, input, failure);
  if (s == kFalse) return Fail(failure, error);
  if (s != kOk) return s;
  // Reached only on kOk: a failed decode resets `input`, and its flag would then read false.
  tree.SetEncodingRecorded(input.declaresEncoding());
  return kOk;
}

Status RefusalAfterParse(const DecodedInput& input, ParseError& error) noexcept {
  // No declarationEnd_ exceeds UINT64_MAX, so a held conversion fault is always returned here and
  // outranks a byte-order mark contradiction.
  const DecodeFailure* f = input.ConversionFault(UINT64_MAX);
  if (f == nullptr) f = input.afterParse();
  if (f == nullptr) return kFalse;
  // Fail's kFalse means `error` is filled, hence the turn to kOk.
  return Fail(*f, error) == kFalse ? kOk : kOutOfMemory;
}

Status ConversionFaultFirst(const DecodedInput& input, uint64_t parseOffset, ParseError& error) noexcept {
  // With a declarationEnd_ of 38, a parse fault at 37 stands and one at 38 gives way.
  const DecodeFailure* f = input.ConversionFault(parseOffset);
  if (f == nullptr) return kFalse;
  return Fail(*f, error) == kFalse ? kOk : kOutOfMemory;
}

void DropDeclarationNotKept(const DecodedInput& input, Tree& tree) noexcept {
  if (input.keepsDeclaration()) return;
  TNode* first = tree.DocumentNode()->first();
  if (first != nullptr && IsXmlDeclaration(first)) UnlinkRaw(first);
}

}  // namespace tvx::engine::native
