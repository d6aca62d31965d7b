// Exported loads and saves of the extension, with options where the 48
// functions fix the behaviour, and one node's markup. Options 0 give exactly
// what CreateDocByFile, CreateDocByBin and Save give.
#define TVX_LOG_UNIT "tarvex/tvx"

#include <memory>
#include <string>

#include "api/api.h"
#include "api/document_loads.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "api/new_document.h"
#include "libtarvex/divider.h"
#include "libtarvex/failure_slots.h"
#include "libtarvex/xpath_result.h"
#include "logging/log.h"
#include "platform/files.h"

using tvx::CTarvex_DomDoc;
using tvx::FailureAttempt;
using tvx::FailureGroup;
using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;
using tvx::log::LOG_WARNING;

namespace {

// TvxLoadFile and TvxLoadBytes refuse a call with any bit outside this mask, so a new load option
// has to be added here before either accepts it.
constexpr uint32_t kLoadOptions = TVX_LOAD_KEEP_BLANKS | TVX_LOAD_IMAGE;
// The same gate for TvxSaveFile and TvxSerialize; a new save option also needs its line in
// SaveOptionsOf, or it would be accepted and have no effect.
constexpr uint32_t kSaveOptions = TVX_SAVE_LF | TVX_SAVE_INDENT;
// The largest combined image CreateDocByBin takes.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFu;

tvx::engine::SaveOptions SaveOptionsOf(uint32_t options) noexcept {
  tvx::engine::SaveOptions chosen;
  chosen.lineFeed = (options & TVX_SAVE_LF) != 0;
  chosen.indent = (options & TVX_SAVE_INDENT) != 0;
  return chosen;
}

// A file read whole and loaded as a combined image.
HTVXDOC LoadImageFile(const TVCHAR* pFilePath, bool keepBlanks, uint32_t* pErrCode) noexcept {
  std::string bytes;
  if (const int error = tvx::platform::ReadWholeFile(pFilePath, bytes, kMaxImageBytes); error != 0) {
    tvx::NoteFileFailure(error);
    // A file that does not load is met in normal use: a warning, as for
    // CreateDocByFile.
    TVX_LOG(LOG_WARNING, error, "The file cannot be read. pFilePath[%s]", pFilePath);
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  // From here a file follows the same path as an image given to TvxLoadBytes. The pointer refers
  // to the local string, so it is valid only until this function returns.
  return tvx::api::LoadBinDocument(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1,
                                   keepBlanks, pErrCode);
}

// XML bytes in any encoding, read as a file's bytes are.
HTVXDOC LoadTextBytes(const uint8_t* pData, uint64_t dataSize, bool keepBlanks,
                      uint32_t* pErrCode) noexcept {
  // The size is tested before a document is made, so a refused size costs no allocation. Whatever
  // code the test gives, the caller sees RC_FAILED.
  if (tvx::CheckXmlPartSize(dataSize) != RC_OK) {
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  std::unique_ptr<CTarvex_DomDoc> document = tvx::api::NewInitializedDocument(pErrCode);
  // NewInitializedDocument has already stored the code and written the record, so nothing is added
  // here.
  if (!document) return nullptr;
  // LoadXMLBytes takes no argument for blanks, so the choice has to be set on the document before
  // the parse.
  document->KeepBlanks(keepBlanks);
  if (!document->LoadXMLBytes(pData, dataSize)) {  // writes its own record
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  *pErrCode = RC_OK;
  // Ownership passes to the caller with the handle. On the earlier returns the unique_ptr still
  // owns the document and frees it.
  return tvx::api::ToHandle(document.release());
}

}  // namespace

TVX_EXPORT HTVXDOC TvxLoadFile(const TVCHAR* pFilePath, uint32_t options, uint32_t* pErrCode) {
  // Declared outside the guarded body, so that it exists before the first check and outlives an
  // exception caught by RunGuarded. In that case neither Refused nor Finish has been called on it.
  FailureAttempt attempt(FailureGroup::kLoad);
  return RunGuarded<HTVXDOC>(nullptr, pErrCode, [&]() -> HTVXDOC {
    // An unknown option bit is refused rather than ignored, and this happens before the file is
    // touched.
    if (!pFilePath || !pErrCode || (options & ~kLoadOptions) != 0) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. pFilePath[0x%p] options[%#x] pErrCode[0x%p]",
              pFilePath, options, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      attempt.Refused();
      return nullptr;
    }
    const bool keepBlanks = (options & TVX_LOAD_KEEP_BLANKS) != 0;
    HTVXDOC made = (options & TVX_LOAD_IMAGE) != 0
                       ? LoadImageFile(pFilePath, keepBlanks, pErrCode)
                       : tvx::api::LoadFileDocument(pFilePath, keepBlanks, pErrCode);
    // Both loaders store the error code themselves; whether a handle came back is what decides the
    // outcome of the attempt.
    attempt.Finish(made != nullptr);
    return made;
  });
}

TVX_EXPORT HTVXDOC TvxLoadBytes(const uint8_t* pData, uint64_t dataSize, uint32_t options,
                                uint32_t* pErrCode) {
  FailureAttempt attempt(FailureGroup::kLoad);
  return RunGuarded<HTVXDOC>(nullptr, pErrCode, [&]() -> HTVXDOC {
    // A dataSize of 0 is not refused here. It goes to the chosen loader, which decides the result.
    if (!pData || !pErrCode || (options & ~kLoadOptions) != 0) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. pData[0x%p] options[%#x] pErrCode[0x%p]", pData,
              options, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      attempt.Refused();
      return nullptr;
    }
    const bool keepBlanks = (options & TVX_LOAD_KEEP_BLANKS) != 0;
    HTVXDOC made = (options & TVX_LOAD_IMAGE) != 0
                       ? tvx::api::LoadBinDocument(pData, dataSize, 1, keepBlanks, pErrCode)
                       : LoadTextBytes(pData, dataSize, keepBlanks, pErrCode);
    attempt.Finish(made != nullptr);
    return made;
  });
}

TVX_EXPORT uint32_t TvxSaveFile(HTVXDOC document, const TVCHAR* pFilePath, uint32_t options) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    // Handles of flat documents and of traverser documents are both accepted. A handle that leads
    // to no flat document is refused in the same way as a null one.
    CTarvex_DomDoc* flat = document ? tvx::api::AnyFlatDoc(document) : nullptr;
    if (!flat || !pFilePath || (options & ~kSaveOptions) != 0) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] pFilePath[0x%p] options[%#x]",
              document, pFilePath, options);
      return RC_BAD_PARAMETER;
    }
    // There is no error pointer in this function, so every failed save comes back as RC_FAILED and
    // the record carries the path.
    if (!flat->SaveDocWith(SaveOptionsOf(options), pFilePath)) {
      TVX_LOG(LOG_ERROR, 0, "SaveDoc() failed. pFilePath[%s]", pFilePath);
      return RC_FAILED;
    }
    return RC_OK;
  });
}

TVX_EXPORT uint64_t TvxSerialize(HTVXDOC document, uint32_t options, uint8_t* pBuf,
                                 uint64_t bufSize, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    CTarvex_DomDoc* flat = document ? tvx::api::AnyFlatDoc(document) : nullptr;
    // A null pBuf is not a bad parameter here: pBuf and bufSize go to SerializeWith as they were
    // given.
    if (!flat || !pErrCode || (options & ~kSaveOptions) != 0) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] options[%#x] pErrCode[0x%p]",
              document, options, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return 0;
    }
    return flat->SerializeWith(SaveOptionsOf(options), pBuf, bufSize, pErrCode);
  });
}

TVX_EXPORT uint64_t TvxSerializeNode(PNODE node, uint8_t* pBuf, uint64_t bufSize,
                                     uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (tvx::api::BadPointerAndCode(__LINE__, u"node", node, pErrCode)) return 0;
    // The markup is built whole before the buffer is looked at, so a size query costs as much as
    // the real call.
    std::string markup;
    if (const uint32_t code = tvx::NodeMarkup(tvx::api::Node(node)->Node(), markup); code != RC_OK) {
      *pErrCode = code;
      return 0;
    }
    // Bytes are delivered without a terminator: markup of 4 bytes fits a bufSize of 4, while a
    // bufSize of 3 returns 4 with RC_BUFFER_SHORT and writes nothing to pBuf.
    return tvx::api::DeliverBytes(markup.data(), markup.size(), pBuf, bufSize, pErrCode);
  });
}
