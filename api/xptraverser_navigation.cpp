// CXpTraverser: the object, node lists, navigation and XPath selection.
#define TVX_LOG_UNIT "tarvex/xptraverser"

#include <cstdint>
#include <memory>
#include <new>

#include "logging/log.h"
#include "api/api.h"
#include "api/xpdocument.h"
#include "api/xpqname.h"
#include "api/xptraverser.h"
#include "libtarvex/failure_slots.h"

namespace tvx {

namespace {

using log::LOG_ERROR;
using log::LOG_INFO;

// A zero-initialised array of n node handles, or null (also when n overflows).
std::unique_ptr<PNODE[]> NewHandleArray(uint64_t n) noexcept {
  if (n > SIZE_MAX / sizeof(PNODE)) return nullptr;
  return std::unique_ptr<PNODE[]>(new (std::nothrow) PNODE[static_cast<size_t>(n)]());
}

// True when the text ends within `limit` units.
bool EndsWithin(const char16_t* text, size_t limit) noexcept {
  for (size_t i = 0; i <= limit; ++i) {
    if (text[i] == u'\0') return true;
  }
  return false;
}

// Deletes the handles a failed fill stored (the array starts zeroed).
void DeleteStoredHandles(PNODE* pNodes, uint64_t n) noexcept {
  for (uint64_t i = 0; i < n; ++i) {
    if (pNodes[i]) DeleteNode(pNodes[i]);
  }
}

// How the common end of a listing or a selection went.
struct Collected {
  CXpTraverser* list = nullptr;  // null also when MakeList made none
  bool fillFailed = false;       // the caller writes its record and last error
  uint32_t fillCode = RC_OK;     // the fill's code, for that record
};

// `fill(array, n, &stored)` stores n new handles and gives its result code;
// they become a list. Without memory for the array: its record and last
// error 103. When the fill fails or falls short, the stored handles are
// released and the caller writes its own record.
template <class Fill>
Collected CollectList(CXpTraverser& self, uint64_t n, Fill fill) noexcept {
  Collected out;
  std::unique_ptr<PNODE[]> nodes = NewHandleArray(n);
  if (!nodes) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage for PNODE[%u].", n);
    self.SetLastErrorCode(XPERR_NO_MEMORY);
    return out;
  }
  uint64_t stored = 0;
  out.fillCode = fill(nodes.get(), n, &stored);
  if (out.fillCode == RC_OK && stored == n) {
    out.list = self.MakeList(nodes.get(), n);
  } else {
    DeleteStoredHandles(nodes.get(), n);  // only stored entries are non-null
    out.fillFailed = true;
  }
  return out;
}

}  // namespace

void XpNodeDeleter::operator()(PNODE node) const noexcept { DeleteNode(node); }

CXpTraverser::CXpTraverser(PNODE node, CXpDocument* pDoc) noexcept
    : m_pNode(node), m_pDoc(pDoc), m_pFirst(this) {}

CXpTraverser::~CXpTraverser() {
  for (XP_NODE_INFO* record : m_records) {
    XpReleaseNodeInfo(record);
    std::free(record);
  }
  m_records.clear();
}

void CXpTraverser::SetLastErrorCode(uint32_t code) noexcept { m_pDoc->SetLastErrorCode(code); }

bool CXpTraverser::IsAttribute() const noexcept {
  const CTarvex_DomNode* node = api::Node(m_pNode.get());
  return node && node->Node() && IsNodeType(engine::kAttributeNode, node->Node());
}

bool CXpTraverser::HasCData() const noexcept {
  return !IsAttribute() && NodeHasCData(m_pNode.get()) == 1;
}

uint32_t CXpTraverser::ReadString(XpStringGetter getter, std::u16string* pOut) noexcept {
  if (!getter || !pOut) {
    TVX_LOG(LOG_ERROR, 0, "invalid parameter.");
    return XPERR_FAILED;
  }
  uint32_t code = RC_FAILED;
  const uint64_t length = getter(m_pNode.get(), nullptr, 0, &code);
  if (code != RC_OK) return XPERR_FAILED;
  const uint64_t capacity = length + 1;
  std::unique_ptr<char16_t[]> buffer(
      capacity != 0 && capacity <= SIZE_MAX / sizeof(char16_t)
          ? new (std::nothrow) char16_t[static_cast<size_t>(capacity)]
          : nullptr);
  if (!buffer) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    return XPERR_NO_MEMORY;
  }
  getter(m_pNode.get(), buffer.get(), capacity, &code);
  if (code != RC_OK) return XPERR_FAILED;
  try {
    pOut->assign(buffer.get());
  } catch (...) {
    return XPERR_NO_MEMORY;
  }
  return XPERR_NONE;
}

bool CXpTraverser::GetName(std::u16string* pName) noexcept {
  const uint32_t r = ReadString(IsAttribute() ? &GetAttributeName : &GetElementName, pName);
  if (r != XPERR_NONE) SetLastErrorCode(r);
  return r != XPERR_NONE;
}

bool CXpTraverser::GetValue(std::u16string* pValue) noexcept {
  const uint32_t r = ReadString(IsAttribute() ? &GetAttributeValue : &GetElementValue, pValue);
  if (r != XPERR_NONE) SetLastErrorCode(r);
  return r != XPERR_NONE;
}

CXpTraverser* CXpTraverser::GetParent() noexcept {
  if (IsAttribute()) return SelectByXPath(u"..", nullptr);
  uint32_t code = RC_FAILED;
  PNODE parent = GetParentNode(m_pNode.get(), &code);
  if (!parent) {
    TVX_LOG(LOG_ERROR, code, "failed to get parent node.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return m_pDoc->CreateTraverser(parent);
}

CXpTraverser* CXpTraverser::GetChild(const char16_t* pXPath) noexcept {
  if (pXPath) return SelectByXPath(pXPath, nullptr);
  return MakeListFrom(&GetAllChildElements);
}

CXpTraverser* CXpTraverser::NextSibling() noexcept {
  if (IsAttribute()) return nullptr;
  uint32_t code = RC_FAILED;
  if (PNODE sibling = GetNextSibling(m_pNode.get(), &code)) {
    return m_pDoc->CreateTraverser(sibling);
  }
  SetLastErrorCode(XPERR_NONE);
  return nullptr;
}

CXpTraverser* CXpTraverser::GetAttribute(const char16_t* pAttributeName) noexcept {
  if (!pAttributeName) return MakeListFrom(&GetAttributes);
  // The name becomes part of an XPath expression: only a qualified name is
  // allowed, so that it can select nothing but the attribute of that name.
  if (!XpIsQualifiedName(pAttributeName)) {
    TVX_LOG(LOG_ERROR, 0, "invalid attribute name.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  try {
    const std::u16string expression = u"@" + std::u16string(pAttributeName);
    // Not the caller's expression: the thread's last XPath failure stays.
    const KeptFailure kept(FailureGroup::kXPath);
    return SelectByXPath(expression.c_str(), nullptr);
  } catch (...) {
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
}

// Lists never change once built, so the first entry keeps the count.
uint64_t CXpTraverser::ListGetCount() const noexcept { return m_pFirst->m_listCount; }

CXpTraverser* CXpTraverser::ListGetNext() const noexcept { return m_pNext; }

void CXpTraverser::LinkAfter(CXpTraverser* pPrevious) noexcept {
  if (!pPrevious) {
    m_pFirst = this;
    m_listCount = 1;
    return;
  }
  pPrevious->m_pNext = this;
  m_pFirst = pPrevious->m_pFirst;
  ++m_pFirst->m_listCount;
}

CXpTraverser* CXpTraverser::MakeList(PNODE* pNodes, uint64_t count) noexcept {
  CXpTraverser* previous = nullptr;
  uint64_t i = 0;
  for (; pNodes && i < count; ++i) {
    CXpTraverser* entry = m_pDoc->CreateTraverser(pNodes[i]);
    if (!entry) break;
    entry->LinkAfter(previous);
    previous = entry;
  }
  // Handles after a failed entry would belong to nobody: release them.
  for (uint64_t j = i + 1; pNodes && j < count; ++j) {
    if (pNodes[j]) DeleteNode(pNodes[j]);
  }
  return previous ? previous->m_pFirst : nullptr;
}

CXpTraverser* CXpTraverser::MakeListFrom(XpListingFunction listing) noexcept {
  if (!listing) {
    TVX_LOG(LOG_ERROR, 0, "internal error.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  uint32_t code = RC_FAILED;
  uint64_t written = 0;
  const uint64_t n = listing(m_pNode.get(), nullptr, 0, &written, &code);
  if (code != RC_OK) {
    TVX_LOG(LOG_ERROR, code, "failed to get number of nodes.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  if (n == 0) {
    TVX_LOG(LOG_INFO, 0, "there's no node.");
    SetLastErrorCode(XPERR_NONE);
    return nullptr;
  }
  const Collected got =
      CollectList(*this, n, [&](PNODE* array, uint64_t size, uint64_t* stored) {
        uint32_t rc = RC_FAILED;
        listing(m_pNode.get(), array, size, stored, &rc);
        return rc;
      });
  if (!got.fillFailed) return got.list;
  TVX_LOG(LOG_ERROR, got.fillCode, "failed to get nodes.");
  SetLastErrorCode(XPERR_FAILED);
  return nullptr;
}

CXpTraverser* CXpTraverser::SelectByXPath(const char16_t* pXPath,
                                          const char16_t* pNamespaces) noexcept {
  if (!m_pDoc->SetDocumentProperty(u"SelectionLanguage", u"XPath")) return nullptr;
  // The engine refuses a longer value too; this says why in a record short
  // enough to be written.
  if (pNamespaces && !EndsWithin(pNamespaces, engine::kMaxSelectionNamespacesLength)) {
    TVX_LOG(LOG_ERROR, 0, "selection namespaces are longer than %u characters.",
            engine::kMaxSelectionNamespacesLength);
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  if (pNamespaces && !m_pDoc->SetDocumentProperty(u"SelectionNamespaces", pNamespaces)) {
    NoteFailure(FailureGroup::kXPath, TVX_FAILURE_XPATH, 0,
                u"The namespace declarations are malformed.");
    return nullptr;
  }
  uint64_t n = 0;
  uint32_t code = SelectNodesInElement(m_pNode.get(), pXPath, nullptr, 0, &n);
  if (code == RC_NO_MATCH) {
    SetLastErrorCode(XPERR_NONE);
    return nullptr;
  }
  if (code != RC_OK) {
    TVX_LOG(LOG_ERROR, code, "failed to get number of selected element nodes.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  if (n == 0) {
    TVX_LOG(LOG_INFO, 0, "there's no hit.");
    SetLastErrorCode(XPERR_NONE);
    return nullptr;
  }
  const Collected got =
      CollectList(*this, n, [&](PNODE* array, uint64_t size, uint64_t* stored) {
        return SelectNodesInElement(m_pNode.get(), pXPath, array, size, stored);
      });
  if (!got.fillFailed) return got.list;
  TVX_LOG(LOG_ERROR, got.fillCode, "failed to select element nodes by XPath.");
  SetLastErrorCode(XPERR_FAILED);
  return nullptr;
}

}  // namespace tvx
