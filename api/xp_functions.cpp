// The exported functions of the traverser API (xpCloseDoc is the same
// function as DeleteDoc, defined with the document functions).
#define TVX_LOG_UNIT "tarvex/tarvex2"

#include <atomic>
#include <memory>
#include <new>

#include "logging/log.h"
#include "api/api.h"
#include "api/xphandles.h"
#include "libtarvex/failure_slots.h"

namespace {

using tvx::CXpDocument;
using tvx::CXpTraverser;
using tvx::log::LOG_ERROR;
using tvx::log::LOG_WARNING;
using tvx::xp::Doc;
using tvx::xp::ToHandle;
using tvx::xp::Traverser;

// The last error of a failed xpCreateDoc, when there is no document to keep
// it. Atomic, so that concurrent failures on several threads do not race.
std::atomic<uint32_t> g_lastError{XPERR_NONE};

// The value is shared by all threads and is not reset by a later successful xpCreateDoc, so it has
// meaning only right after a failed one.
void SetProcessLastError(uint32_t code) noexcept { g_lastError.store(code); }

// The null-traverser check shared by the functions on a traverser.
bool IsNullTraverser(HXPTRAVERSER traverser, const char16_t* pFunction) noexcept {
  // Without a traverser there is no document to keep a last error, so the record is the only trace
  // of the mistake.
  if (traverser) return false;
  TVX_LOG(LOG_ERROR, 0, "%s: invalid node-traverser.", pFunction);
  return true;
}

// Runs a traverser operation; an exception (memory exhausted) becomes a null
// result with last error 103.
template <class F>
HXPTRAVERSER Navigate(HXPTRAVERSER traverser, const char16_t* pFunction, F&& operation) noexcept {
  if (IsNullTraverser(traverser, pFunction)) return nullptr;
  try {
    // The operation's null is passed on as a null handle; the reason, if there is one, is left in
    // the last error by the operation itself.
    return ToHandle(operation(Traverser(traverser)));
  } catch (...) {
    // Stored through the traverser that was passed in, since no new one came back.
    Traverser(traverser)->SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
}

// A selection by the caller's expression: one attempt of the thread's XPath
// failure slot. It failed when nothing came back and the last error says so.
template <class Step>
HXPTRAVERSER SelectionAttempt(HXPTRAVERSER traverser, Step&& step) noexcept {
  tvx::FailureAttempt attempt(tvx::FailureGroup::kXPath);
  // The step still runs after this: Navigate writes the record for the null traverser and returns
  // null without calling the operation.
  if (!traverser) attempt.Refused();
  const HXPTRAVERSER result = step();
  if (traverser) {
    // A null result alone does not mean failure. With XPERR_NONE it is a selection that matched
    // nothing and finishes as a success; with any other code it finishes as a failure.
    attempt.Finish(result != nullptr ||
                   Traverser(traverser)->Document()->GetLastErrorCode() == XPERR_NONE);
  }
  return result;
}

// Makes a document from one of two sources: a path, which wins and leaves the other inputs unread,
// or else bin, size and pszRootName together. Each failure also sets the process-wide error,
// because the caller gets no document to ask. The output pointers are written only on success.
uint32_t CreateDocument(HTVXDOC* ppDoc, HXPTRAVERSER* ppRoot, const TVCHAR* pFilePath,
                        const uint8_t* bin, uint64_t size, const TVCHAR* pszRootName) {
  if (!ppDoc || !ppRoot) {
    TVX_LOG(LOG_ERROR, 0, "xpCreateDoc: invalid parameter. %p, %p", ppDoc, ppRoot);
    SetProcessLastError(XPERR_INVALID_PARAMETER);
    return RC_BAD_PARAMETER;
  }
  std::unique_ptr<CXpDocument> doc(new (std::nothrow) CXpDocument());
  if (!doc) {
    TVX_LOG(LOG_ERROR, 0, "failed to allocate memory for XML document.");
    SetProcessLastError(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
  if (pFilePath) {
    if (const uint32_t code = doc->OpenFile(pFilePath); code != RC_OK) {
      TVX_LOG(LOG_WARNING, code, "failed to open file. %s", pFilePath);
      // Copied now because doc is destroyed on return, and its own error code goes with it.
      SetProcessLastError(doc->GetLastErrorCode());
      return code;
    }
  } else if ((bin && size == 0) || (!bin && size != 0)) {
    // The bytes and their size must be given together. A bin with size 0 and a null bin with size
    // 10 are both refused, while a null bin with size 0 goes on to CreateFromBinary along with
    // pszRootName.
    TVX_LOG(LOG_ERROR, 0, "wrong parameter combination.");
    doc->SetLastErrorCode(XPERR_INVALID_PARAMETER);
    SetProcessLastError(XPERR_INVALID_PARAMETER);
    return RC_BAD_PARAMETER;
  } else if (const uint32_t code = doc->CreateFromBinary(bin, size, pszRootName);
             code != RC_OK) {
    TVX_LOG(LOG_ERROR, code, "failed to create XML from binary data. bin:%p, size:%u", bin,
            size);
    SetProcessLastError(doc->GetLastErrorCode());
    return code;
  }
  // Must be fetched while doc still owns the document. After the release below, the document
  // belongs to the caller, who also receives the root handle.
  CXpTraverser* root = doc->GetRootTraverser();
  if (!root) {
    doc.reset();
    TVX_LOG(LOG_ERROR, 0, "failed to get root node of XML document.");
    SetProcessLastError(XPERR_FAILED);
    return RC_FAILED;
  }
  *ppRoot = ToHandle(root);
  *ppDoc = ToHandle(doc.release());
  return RC_OK;
}

// The destination and the mode must agree: a path goes with the file mode, the two buffer pointers
// with the image or application data mode. XP_SERIALIZE_BY_TARGET drops that demand and lets the
// destination choose. A path takes precedence when both destinations are given.
uint32_t SerializeDocument(CXpDocument* doc, const TVCHAR* pFilePath, uint8_t** ppBuf,
                           uint64_t* pSize, uint32_t options) noexcept {
  const uint32_t mode = options & XP_SERIALIZE_MODE_MASK;
  const bool byTarget = (options & XP_SERIALIZE_BY_TARGET) != 0;
  if (pFilePath) {
    // A path with another mode and without the by-target flag falls through to the
    // wrong-combination error at the end; the buffer pointers are not tried instead.
    if (mode == XP_SERIALIZE_FILE || byTarget) {
      return doc->SaveToFile(pFilePath, 1, (options & XP_SERIALIZE_NO_OVERWRITE) != 0);
    }
  } else if (ppBuf && pSize) {
    // Tested before the application data mode, so with the by-target flag a buffer always receives
    // the image, whatever the mode bits say.
    if (mode == XP_SERIALIZE_IMAGE || byTarget) {
      return doc->SerializeToBuffer(ppBuf, pSize, XP_SERIALIZE_IMAGE);
    }
    if (mode == XP_SERIALIZE_APPDATA) {
      return doc->SerializeToBuffer(ppBuf, pSize, XP_SERIALIZE_APPDATA);
    }
    // Reached when the buffers are fine but the mode is not one for buffers, such as
    // XP_SERIALIZE_FILE.
    TVX_LOG(LOG_ERROR, 0, "wrong option: %#x.", options);
    doc->SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return RC_BAD_PARAMETER;
  }
  // Reached by a path whose mode does not fit, or when there is no path and either buffer pointer
  // is null.
  TVX_LOG(LOG_ERROR, 0, "wrong parameter combination: %p, %p, %p", pFilePath, ppBuf, pSize);
  doc->SetLastErrorCode(XPERR_INVALID_PARAMETER);
  return RC_BAD_PARAMETER;
}

CXpTraverser* ModifyNode(CXpTraverser* traverser, const XP_NODE_INFO* pNodeInfo,
                         uint32_t operation) noexcept {
  switch (operation) {
    case XP_MODIFY_SET_VALUE:
      // Only this operation reads the node info here, so only it needs the null check; Remove and
      // Add receive the pointer as it came.
      if (!pNodeInfo) {
        TVX_LOG(LOG_ERROR, 0, "no node info input.");
        traverser->SetLastErrorCode(XPERR_INVALID_PARAMETER);
        return nullptr;
      }
      return traverser->SetValue(pNodeInfo->pValue, pNodeInfo->valueIsCDATA != 0);
    case XP_MODIFY_REMOVE:
      return traverser->Remove(pNodeInfo, operation);
    case XP_MODIFY_ADD_ATTRIBUTE:
    case XP_MODIFY_ADD_CHILD:
      // The operation travels along so that Add can tell an attribute from a child.
      return traverser->Add(pNodeInfo, operation);
    default:
      TVX_LOG(LOG_ERROR, 0, "%s: invalid operation(%u).", u"xpModifyNode", operation);
      traverser->SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return nullptr;
  }
}

}  // namespace

TVX_EXPORT uint32_t xpCreateDoc(HTVXDOC* ppDoc, HXPTRAVERSER* ppRoot, const TVCHAR* pFilePath,
                                const uint8_t* bin, uint64_t size, const TVCHAR* pszRootName) {
  // Opened before the try block, so it is still alive when the handler below runs.
  tvx::FailureAttempt attempt(tvx::FailureGroup::kLoad);
  try {
    const uint32_t code = CreateDocument(ppDoc, ppRoot, pFilePath, bin, size, pszRootName);
    // RC_BAD_PARAMETER may come from the argument checks or be passed up from OpenFile or
    // CreateFromBinary. The slot's kind separates the cases: 0 means no failure was noted and the
    // call counts as refused, while any other kind finishes as a failed load.
    if (code == RC_BAD_PARAMETER && tvx::ThreadFailureSlot(tvx::FailureGroup::kLoad).kind == 0) {
      attempt.Refused();
    } else {
      attempt.Finish(code == RC_OK);
    }
    return code;
  } catch (...) {
    TVX_LOG(LOG_ERROR, 0, "failed to allocate memory for XML document.");
    // An exception leaves no document behind, so the process-wide error is the only place for the
    // code.
    SetProcessLastError(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
}

TVX_EXPORT uint32_t xpSerializeDoc(HTVXDOC doc, const TVCHAR* pFilePath, uint8_t** ppBuf,
                                   uint64_t* pSize, uint32_t options) {
  // A null document leaves just a record: the process-wide error is not changed, so xpGetLastError
  // will not report this mistake.
  if (!doc) {
    TVX_LOG(LOG_ERROR, 0, "%s: invalid document.", u"xpSerializeDoc");
    return RC_BAD_PARAMETER;
  }
  return SerializeDocument(Doc(doc), pFilePath, ppBuf, pSize, options);
}

TVX_EXPORT uint32_t xpSetAppData(HTVXDOC doc, const uint8_t* pAppData, uint64_t appDataSize) {
  if (!doc) {
    TVX_LOG(LOG_ERROR, 0, "%s: invalid document.", u"xpSetAppData");
    return RC_BAD_PARAMETER;
  }
  return Doc(doc)->SetApplicationData(pAppData, appDataSize);
}

TVX_EXPORT uint32_t xpGetLastError(HTVXDOC doc) {
  // A null doc asks for the process-wide error of xpCreateDoc. As threads share it, a failure on
  // another thread may have replaced the value since.
  return doc ? Doc(doc)->GetLastErrorCode() : g_lastError.load();
}

TVX_EXPORT HXPTRAVERSER xpGetParent(HXPTRAVERSER traverser) {
  return Navigate(traverser, u"xpGetParent", [](CXpTraverser* t) { return t->GetParent(); });
}

TVX_EXPORT HXPTRAVERSER xpGetChild(HXPTRAVERSER traverser, const TVCHAR* pXPath) {
  auto step = [&] {
    return Navigate(traverser, u"xpGetChild",
                    [pXPath](CXpTraverser* t) { return t->GetChild(pXPath); });
  };
  // Only an expression from the caller counts as an XPath attempt. With a null pXPath the step
  // runs without opening one.
  return pXPath ? SelectionAttempt(traverser, step) : step();
}

TVX_EXPORT HXPTRAVERSER xpGetNextSibling(HXPTRAVERSER traverser) {
  return Navigate(traverser, u"xpGetNextSibling",
                  [](CXpTraverser* t) { return t->NextSibling(); });
}

TVX_EXPORT HXPTRAVERSER xpGetAttribute(HXPTRAVERSER traverser, const TVCHAR* pAttributeName) {
  return Navigate(traverser, u"xpGetAttribute",
                  [pAttributeName](CXpTraverser* t) { return t->GetAttribute(pAttributeName); });
}

TVX_EXPORT uint64_t xpListGetCount(HXPTRAVERSER traverser) {
  if (IsNullTraverser(traverser, u"xpListGetCount")) return 0;
  return Traverser(traverser)->ListGetCount();
}

TVX_EXPORT HXPTRAVERSER xpListGetNext(HXPTRAVERSER traverser) {
  return Navigate(traverser, u"xpListGetNext",
                  [](CXpTraverser* t) { return t->ListGetNext(); });
}

TVX_EXPORT uint32_t xpReadNode(HXPTRAVERSER traverser, XP_NODE_INFO** ppNodeInfo) {
  if (IsNullTraverser(traverser, u"xpReadNode")) return RC_BAD_PARAMETER;
  if (!ppNodeInfo) {
    TVX_LOG(LOG_ERROR, 0, "%s: invalid out pointer.", u"xpReadNode");
    // Here a traverser exists, so unlike the null check above the error can also be stored for
    // xpGetLastError.
    Traverser(traverser)->SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return RC_BAD_PARAMETER;
  }
  return Traverser(traverser)->ReadNode(ppNodeInfo);
}

TVX_EXPORT HXPTRAVERSER xpModifyNode(HXPTRAVERSER traverser, const XP_NODE_INFO* pNodeInfo,
                                     uint32_t operation) {
  // A null result means that the operation failed or was unknown; the last error of the document
  // tells more, as there is no code to return.
  return Navigate(traverser, u"xpModifyNode", [pNodeInfo, operation](CXpTraverser* t) {
    return ModifyNode(t, pNodeInfo, operation);
  });
}

TVX_EXPORT HXPTRAVERSER xpXPathSelectNodes(HXPTRAVERSER traverser, const TVCHAR* pXPath,
                                           const TVCHAR* pNamespaces) {
  // Opens an attempt even when pXPath is null, unlike xpGetChild, because this function has no
  // form without an expression.
  return SelectionAttempt(traverser, [&] {
    return Navigate(traverser, u"xpXPathSelectNodes", [pXPath, pNamespaces](CXpTraverser* t) {
      return t->SelectByXPath(pXPath, pNamespaces);
    });
  });
}
