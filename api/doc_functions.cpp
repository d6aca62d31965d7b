// Exported document functions: create a flat document from a file or from a
// root name, save it, and delete a document of either API. DeleteDoc is also
// exported as xpCloseDoc: one function, one address, two names.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include <memory>
#include <new>

#include "logging/log.h"
#include "api/api.h"
#include "api/flat_support.h"
#include "api/new_document.h"
#include "api/document_loads.h"
#include "libtarvex/failure_slots.h"

using tvx::CTarvex_DomDoc;
using tvx::api::FlatDoc;
using tvx::api::RunGuarded;
using tvx::api::ToHandle;
using tvx::log::LOG_ERROR;

namespace {

// Hands a finished document to the caller.
HTVXDOC Deliver(std::unique_ptr<CTarvex_DomDoc> document, uint32_t* pErrCode) noexcept {
  *pErrCode = RC_OK;
  return ToHandle(document.release());
}

}  // namespace

HTVXDOC tvx::api::LoadFileDocument(const TVCHAR* pFilePath, bool keepBlanks,
                                   uint32_t* pErrCode) noexcept {
  std::unique_ptr<CTarvex_DomDoc> document = tvx::api::NewInitializedDocument(pErrCode);
  if (!document) return nullptr;
  document->KeepBlanks(keepBlanks);
  // The load writes its own record.
  if (!document->LoadXMLFile(pFilePath)) {
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return Deliver(std::move(document), pErrCode);
}

TVX_EXPORT HTVXDOC CreateDocByFile(const TVCHAR* pFilePath, uint32_t* pErrCode) {
  tvx::FailureAttempt attempt(tvx::FailureGroup::kLoad);
  return RunGuarded<HTVXDOC>(nullptr, pErrCode, [&]() -> HTVXDOC {
    if (!pFilePath || !pErrCode) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. pFilePath[0x%p] pErrCode[0x%p]", pFilePath,
              pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      attempt.Refused();
      return nullptr;
    }
    HTVXDOC made = tvx::api::LoadFileDocument(pFilePath, false, pErrCode);
    attempt.Finish(made != nullptr);
    return made;
  });
}

TVX_EXPORT HTVXDOC CreateNewDoc(const TVCHAR* pszRootName, const TVCHAR* pszVersion,
                                const TVCHAR* pszEncoding, uint32_t* pErrCode) {
  return RunGuarded<HTVXDOC>(nullptr, pErrCode, [&]() -> HTVXDOC {
    if (!pszRootName || !pErrCode) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. pszRootName[0x%p] pErrCode[0x%p]", pszRootName,
              pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return nullptr;
    }
    std::unique_ptr<CTarvex_DomDoc> document = tvx::api::NewInitializedDocument(pErrCode);
    if (!document) return nullptr;
    const uint32_t built = document->CreateNewDocWrapper(pszRootName, pszVersion, pszEncoding);
    if (built != RC_OK) {
      TVX_LOG(LOG_ERROR, 0, "CreateNewDocWrapper() failed.");
      // A refused version or encoding is the caller's bad parameter.
      *pErrCode = built == RC_BAD_PARAMETER ? RC_BAD_PARAMETER : RC_FAILED;
      return nullptr;
    }
    return Deliver(std::move(document), pErrCode);
  });
}

TVX_EXPORT void DeleteDoc(HTVXDOC document) {
  // Either kind of document goes through the common base's virtual
  // destructor; destructors do not throw.
  delete reinterpret_cast<tvx::CTarvex_DocBase*>(document);
}

// The same entry point under the traverser API's name. GCC finds that
// DeleteDoc cannot throw and wants the alias to say so too; clang takes
// nothrow for a no-throw promise that the header's declaration does not make.
#if defined(__clang__)
TVX_EXPORT void xpCloseDoc(HTVXDOC doc) __attribute__((alias("DeleteDoc")));
#else
TVX_EXPORT void xpCloseDoc(HTVXDOC doc) __attribute__((alias("DeleteDoc"), nothrow));
#endif

TVX_EXPORT uint32_t Save(HTVXDOC document, const TVCHAR* pFilePath) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!document || !pFilePath) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] pFilePath[0x%p]", document,
              pFilePath);
      return RC_BAD_PARAMETER;
    }
    if (!FlatDoc(document)->SaveDoc(pFilePath)) {
      TVX_LOG(LOG_ERROR, 0, "SaveDoc() failed. pFilePath[%s]", pFilePath);
      return RC_FAILED;
    }
    return RC_OK;
  });
}
