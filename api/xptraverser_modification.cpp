// CXpTraverser: changing the document (values, removal, added attributes and
// element trees built from node records).
#define TVX_LOG_UNIT "tarvex/xptraverser"

#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"
#include "api/api.h"
#include "api/xpdocument.h"
#include "api/xpqname.h"
#include "api/xptraverser.h"

namespace tvx {

namespace {

using log::LOG_ERROR;

// Checks a caller's record tree before anything is added: every count has
// its array, the tree is at most `maxLevels` levels deep (what
// kXpMaxTreeDepth leaves below the element it goes to), which also stops a
// tree whose child arrays lead back to an ancestor, and it describes at most
// kXpMaxAddedElements elements. Iterative; the walk ends after that many
// records whatever the graph.
bool IsAcceptableRecordTree(const XP_NODE_INFO* pRoot, uint32_t maxLevels) {
  // A frame is one record on the path from the root; next is the index of the child to enter when
  // the walk comes back to it.
  struct Frame {
    const XP_NODE_INFO* record;
    uint64_t next;
  };
  std::vector<Frame> stack;
  uint64_t elements = 0;
  // Checks one record and puts it on the stack. It counts visits, not distinct records, so a
  // record that two parents share counts twice, just as it would be built twice.
  auto enter = [&stack, &elements, maxLevels](const XP_NODE_INFO* record) {
    if ((record->numAttributes && !record->pAttributes) ||
        (record->numChildren && !record->pChildren)) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: a count without its array.");
      return false;
    }
    if (++elements > kXpMaxAddedElements) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: the tree describes more than %u elements.",
              kXpMaxAddedElements);
      return false;
    }
    // Before the push, stack.size() is the number of ancestors. With maxLevels 2 the root (0) and
    // its child (1) pass and a grandchild (2) is refused; with maxLevels 0 even the root is
    // refused.
    if (stack.size() >= maxLevels) {
      TVX_LOG(LOG_ERROR, 0, "invalid node info: the tree is deeper than %u levels.",
              kXpMaxTreeDepth);
      return false;
    }
    stack.push_back({record, 0});
    return true;
  };
  if (!enter(pRoot)) return false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.record->numChildren) {
      stack.pop_back();
      continue;
    }
    // The index moves on before enter() runs, and top is not used afterwards, because the push
    // inside enter() can move the frames in memory.
    if (!enter(&top.record->pChildren[top.next++])) return false;
  }
  return true;
}

// "xmlns" or "xmlns:p": a namespace declaration, listed among the attributes.
bool IsDeclarationName(const char16_t* name) noexcept {
  const std::u16string_view n = name ? name : u"";
  // The colon is part of the test: "xmlnsfoo" is cut to "xmlnsf" and stays an ordinary attribute.
  // A null name counts as empty and is no declaration.
  return n == u"xmlns" || n.substr(0, 6) == u"xmlns:";
}

// Whether the attribute handle's qualified name is `name`.
bool NameEquals(PNODE attribute, const char16_t* name) noexcept {
  if (!name) return false;
  const std::u16string_view wanted(name);
  uint32_t code = RC_FAILED;
  // The first call has no buffer and asks for the length, so a name of another length is ruled out
  // without allocating.
  const uint64_t length = GetAttributeName(attribute, nullptr, 0, &code);
  if (code != RC_OK || length != wanted.size()) return false;
  try {
    // One unit more than the name leaves room for the terminator; the resize below drops it again,
    // so that the comparison sees the name alone. If the allocation throws, the name counts as not
    // equal.
    std::u16string got(wanted.size() + 1, u'\0');
    GetAttributeName(attribute, got.data(), got.size(), &code);
    got.resize(wanted.size());
    return code == RC_OK && got == wanted;
  } catch (...) {
    return false;
  }
}

// The record's declarations, in their order; they are made with the element.
std::vector<engine::NamespaceBinding> DeclarationsOf(const XP_NODE_INFO& info) {
  std::vector<engine::NamespaceBinding> declarations;
  for (uint64_t i = 0; i < info.numAttributes; ++i) {
    const XP_ATTRIBUTE_INFO& a = info.pAttributes[i];
    if (!IsDeclarationName(a.pName)) continue;
    // IsDeclarationName() has passed the name, so index 5 holds either the terminator or the
    // colon. "xmlns:p" gives the prefix "p" from index 6; "xmlns" gives a null prefix, the default
    // namespace. A null value becomes the empty string.
    declarations.push_back({a.pName[5] == u':' ? a.pName + 6 : nullptr, a.pValue ? a.pValue : u""});
  }
  return declarations;
}

}  // namespace

// Returns this traverser, or null with the last error set to XPERR_FAILED. A null pValue is
// refused here for an element but passed on to PutAttributeValue() for an attribute.
CXpTraverser* CXpTraverser::SetValue(const char16_t* pValue, bool isCDATA) noexcept {
  uint32_t code = RC_FAILED;
  if (IsAttribute()) {
    code = PutAttributeValue(m_pNode.get(), pValue);
  } else if (!m_pNode || !pValue) {
    log::WriteLog("tarvex/tarvex", __LINE__, LOG_ERROR, 0,
                  u"Bad parameter. element[0x%p] textValue[0x%p]", m_pNode.get(), pValue);
    code = RC_BAD_PARAMETER;
  } else {
    code = api::Node(m_pNode.get())->SetTextChildValue(pValue, isCDATA ? 1 : 0);
  }
  if (code != RC_OK) {
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return this;
}

// Returns a place to go on from: the owner after an attribute, the next sibling or else the parent
// after an element. Both are looked up first, because a node taken out of the tree no longer leads
// to them.
CXpTraverser* CXpTraverser::Remove(const XP_NODE_INFO*, uint32_t) noexcept {
  CXpTraverser* next = NextSibling();
  CXpTraverser* parent = GetParent();
  if (IsAttribute()) {
    std::u16string name;
    if (GetName(&name) || !parent) return parent;
    // Declarations go their own way because the engine can refuse to drop one, which needs a
    // different last error.
    if (IsDeclarationName(name.c_str())) return RemoveDeclaration(parent, name);
    const uint32_t code = RemoveAttribute(parent->NodeHandle(), name.c_str());
    if (code != RC_OK) {
      TVX_LOG(LOG_ERROR, code, "failed to remove attribute[%s].", name.c_str());
      SetLastErrorCode(XPERR_FAILED);
      return nullptr;
    }
    return parent;
  }
  const uint32_t code = RemoveElement(m_pNode.get());
  if (code != RC_OK) {
    TVX_LOG(LOG_ERROR, code, "failed to remove node.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return next ? next : parent;
}

// On success the result stands for the new node, not for this one: the top element of the added
// tree, or the added attribute. For an attribute only the record's name and value are used.
CXpTraverser* CXpTraverser::Add(const XP_NODE_INFO* pNodeInfo, uint32_t operation) noexcept {
  if (!pNodeInfo) {
    TVX_LOG(LOG_ERROR, 0, "invalid parameter.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IsAttribute()) {
    TVX_LOG(LOG_ERROR, 0, "cannot add child or attribute node, because this is an attribute node.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (operation) {
    case XP_MODIFY_ADD_CHILD: return AddChildTree(pNodeInfo);
    case XP_MODIFY_ADD_ATTRIBUTE: return AddAttribute(pNodeInfo->pName, pNodeInfo->pValue);
    default:
      TVX_LOG(LOG_ERROR, 0, "invalid operation : %u.", operation);
      SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return nullptr;
  }
}

CXpTraverser* CXpTraverser::RemoveDeclaration(CXpTraverser* pOwner,
                                              const std::u16string& name) noexcept {
  // The engine keeps a declaration that a name in its scope is written with.
  const engine::Status s = api::Node(pOwner->NodeHandle())->Node()->RemoveAttribute(name.c_str());
  // Tested before the general failure check, so that a declaration still in use is reported as an
  // invalid parameter and not as a plain failure.
  if (s == engine::kFail) {
    TVX_LOG(LOG_ERROR, 0, "namespace declaration[%s] is in use.", name.c_str());
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return nullptr;
  }
  if (engine::Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "failed to remove attribute[%s].", name.c_str());
    SetLastErrorCode(s == engine::kOutOfMemory ? XPERR_NO_MEMORY : XPERR_FAILED);
    return nullptr;
  }
  return pOwner;
}

PNODE CXpTraverser::CreateRecordElement(const XP_NODE_INFO& info) {
  uint32_t code = RC_FAILED;
  const std::vector<engine::NamespaceBinding> declarations = DeclarationsOf(info);
  const int32_t cdata = static_cast<int32_t>(info.valueIsCDATA);
  PNODE element = nullptr;
  // Taken only when the record names its namespace and declares none. Otherwise its declarations
  // have to be there when the element is made, or its name has to be resolved from the scope.
  if (declarations.empty() && info.pNamespaceURI) {
    element = CreateElementWithValue(m_pNode.get(), info.pName, info.pValue, info.pNamespaceURI,
                                     cdata, &code);
  } else {
    // Names resolve as where the record was read: by its own declarations,
    // else by the scope it is added to.
    CTarvex_DomNode* parent = api::Node(m_pNode.get());
    engine::Ref<engine::Node> made =
        parent->CreateElementInScope(info.pName, info.pValue, info.pNamespaceURI, cdata,
                                     declarations.data(), declarations.size(), &code);
    if (made) {
      element = api::ToHandle(CreateTarvexDomNode(made.get()));
      if (!element) {
        TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
        // The engine node is already a child of parent here, so it is taken out again; otherwise a
        // failed call would leave an element behind.
        parent->RemoveChildNode(made.get());
        code = RC_FAILED;
      }
    }
  }
  if (!element) {
    TVX_LOG(LOG_ERROR, code, "failed to add child node.");
    SetLastErrorCode(XPERR_FAILED);
  }
  return element;
}

CXpTraverser* CXpTraverser::AddOneElement(const XP_NODE_INFO& info) {
  PNODE element = CreateRecordElement(info);
  if (!element) return nullptr;
  // Holds the engine node independently of the handle, which is handed to CreateTraverser() next.
  // The removal after a failure there can then do without the handle.
  const engine::Ref<engine::Node> made(api::Node(element)->Node());
  CXpTraverser* added = m_pDoc->CreateTraverser(element);
  if (!added) {
    api::Node(m_pNode.get())->RemoveChildNode(made.get());
    return nullptr;
  }
  for (uint64_t i = 0; i < info.numAttributes; ++i) {
    const XP_ATTRIBUTE_INFO& a = info.pAttributes[i];
    if (IsDeclarationName(a.pName)) continue;  // made with the element
    if (!added->SetOneAttribute(a.pName, a.pValue)) {
      // An element with only part of its attributes is not left in the document.
      RemoveElement(added->NodeHandle());
      return nullptr;
    }
  }
  return added;
}

// Builds the record tree depth-first, in array order, each element's
// attributes before its children, with an explicit stack.
CXpTraverser* CXpTraverser::AddChildTree(const XP_NODE_INFO* pNodeInfo) noexcept {
  struct Frame {
    const XP_NODE_INFO* record;
    CXpTraverser* element;
    uint64_t next;
  };
  try {
    const int32_t level = m_pNode ? api::Node(m_pNode.get())->Node()->ElementLevel() : 0;
    // The levels left below this element. At level 2 the tree may have kXpMaxTreeDepth - 2 levels;
    // at or beyond the limit the room is 0, which also keeps the unsigned subtraction from
    // wrapping.
    const uint32_t room = level < static_cast<int32_t>(kXpMaxTreeDepth) ? kXpMaxTreeDepth - static_cast<uint32_t>(level) : 0;
    // Runs before the first change, so a refused tree leaves the document as it was. The loop
    // below relies on it: it follows counts and arrays without checking them again.
    if (!IsAcceptableRecordTree(pNodeInfo, room)) {
      SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return nullptr;
    }
    CXpTraverser* top = AddOneElement(*pNodeInfo);
    if (!top) return nullptr;
    // A build that stops part-way takes what it added out again.
    auto undo = [top]() noexcept { RemoveElement(top->NodeHandle()); };
    try {
      std::vector<Frame> stack;
      stack.push_back({pNodeInfo, top, 0});
      while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.record->numChildren) {
          stack.pop_back();
          continue;
        }
        const XP_NODE_INFO* child = &frame.record->pChildren[frame.next++];
        CXpTraverser* element = frame.element->AddOneElement(*child);
        if (!element) {
          undo();
          return nullptr;
        }
        // The push may move the frames, so frame is not used after it. The new element becomes the
        // parent for its own record's children.
        stack.push_back({child, element, 0});
      }
    } catch (...) {
      undo();
      // Passed on to the outer handler, which sets the last error; an exception must not leave
      // this noexcept method.
      throw;
    }
    return top;
  } catch (...) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
}

bool CXpTraverser::SetOneAttribute(const char16_t* pName, const char16_t* pValue) noexcept {
  // A null name skips this check and is left for SetAttribute() to judge.
  if (pName && !XpIsQualifiedName(pName)) {
    TVX_LOG(LOG_ERROR, 0, "invalid attribute name.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return false;
  }
  const uint32_t code = SetAttribute(m_pNode.get(), pName, pValue);
  if (code == RC_OK) return true;
  TVX_LOG(LOG_ERROR, code, "failed to add attribute[%s=%s].", pName, pValue);
  SetLastErrorCode(XPERR_FAILED);
  return false;
}

CXpTraverser* CXpTraverser::AddAttribute(const char16_t* pName, const char16_t* pValue) noexcept {
  if (!SetOneAttribute(pName, pValue)) return nullptr;
  return AttributeNamed(pName);
}

CXpTraverser* CXpTraverser::AttributeNamed(const char16_t* pName) noexcept {
  // Found in the attribute list by its qualified name: a declaration or a
  // prefix that the selection namespaces lack cannot be found by XPath.
  uint64_t count = 0;
  uint32_t code = RC_FAILED;
  // Asks for the number of attributes first; the handles are fetched by the second call, into an
  // array of that size.
  const uint64_t n = GetAttributes(m_pNode.get(), nullptr, 0, &count, &code);
  std::vector<PNODE> handles;
  try {
    handles.assign(n, nullptr);
  } catch (...) {
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
  if (code == RC_OK) GetAttributes(m_pNode.get(), handles.data(), n, &count, &code);
  PNODE found = nullptr;
  for (PNODE handle : handles) {
    // The first match is kept for the new traverser and the other handles are deleted here, as
    // nothing else owns them. Looking for b among a, b and c deletes a and c. Entries that were
    // not filled are null and are skipped.
    if (!found && handle && NameEquals(handle, pName)) {
      found = handle;
    } else if (handle) {
      DeleteNode(handle);
    }
  }
  if (!found) {
    TVX_LOG(LOG_ERROR, code, "failed to get attribute[%s].", pName);
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  return m_pDoc->CreateTraverser(found);
}

}  // namespace tvx
