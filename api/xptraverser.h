// CXpTraverser: one node of a traverser document, held as a flat node handle,
// and one entry of a node list. Traversers are made only by
// CXpDocument::CreateTraverser and destroyed only with their document. A
// traverser never moves: every step makes new traversers. Node records made
// by ReadNode belong to the traverser that made them.
// Records use the unit "tarvex/xptraverser".
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/engine.h"

namespace tvx {

class CXpDocument;

// Element trees deeper than this are refused: by ReadNode (a document tree,
// last error 100) and by an added record tree (last error 101), which may
// reach no lower than this level of the document either. Both walks use
// explicit stacks, so the limit never depends on the native stack.
inline constexpr uint32_t kXpMaxTreeDepth = TVX_MAX_ELEMENT_DEPTH;
static_assert(kXpMaxTreeDepth == static_cast<uint32_t>(engine::kMaxElementDepth),
              "one element depth limit");

// The most elements one added record tree may describe, counted as the tree
// is checked, before anything is built: a record that several child arrays
// share counts once for each place it stands in. More is refused (last error
// 101), so that a small record graph cannot ask for an endless build.
inline constexpr uint32_t kXpMaxAddedElements = 1000000;

using XpStringGetter = uint64_t (*)(PNODE, TVCHAR*, uint64_t, uint32_t*);
using XpListingFunction = uint64_t (*)(PNODE, PNODE*, uint64_t, uint64_t*, uint32_t*);

struct XpNodeDeleter {
  void operator()(PNODE node) const noexcept;
};

class CXpTraverser {
 public:
  // Takes ownership of node; a list of one.
  CXpTraverser(PNODE node, CXpDocument* pDoc) noexcept;
  virtual ~CXpTraverser();
  CXpTraverser(const CXpTraverser&) = delete;
  CXpTraverser& operator=(const CXpTraverser&) = delete;

  // ---- navigation and selection (xptraverser_navigation.cpp) ----
  virtual bool GetName(std::u16string* pName) noexcept;    // true on failure
  virtual bool GetValue(std::u16string* pValue) noexcept;  // true on failure
  virtual CXpTraverser* GetParent() noexcept;
  virtual CXpTraverser* GetChild(const char16_t* pXPath) noexcept;
  virtual CXpTraverser* NextSibling() noexcept;
  virtual CXpTraverser* GetAttribute(const char16_t* pAttributeName) noexcept;
  virtual uint64_t ListGetCount() const noexcept;
  virtual CXpTraverser* ListGetNext() const noexcept;
  virtual CXpTraverser* SelectByXPath(const char16_t* pXPath,
                                      const char16_t* pNamespaces) noexcept;
  virtual bool IsAttribute() const noexcept;
  virtual bool HasCData() const noexcept;

  // ---- modification (xptraverser_modification.cpp) ----
  virtual CXpTraverser* SetValue(const char16_t* pValue, bool isCDATA) noexcept;
  virtual CXpTraverser* Remove(const XP_NODE_INFO* pIgnored, uint32_t ignoredOperation) noexcept;
  virtual CXpTraverser* Add(const XP_NODE_INFO* pNodeInfo, uint32_t operation) noexcept;

  // ---- reading (xptraverser_reading.cpp) ----
  virtual uint32_t ReadNode(XP_NODE_INFO** ppNodeInfo) noexcept;

  // ---- lists and helpers ----
  virtual void SetLastErrorCode(uint32_t code) noexcept;
  virtual CXpTraverser* MakeList(PNODE* pNodes, uint64_t count) noexcept;
  virtual void LinkAfter(CXpTraverser* pPrevious) noexcept;
  virtual CXpTraverser* AddAttribute(const char16_t* pName, const char16_t* pValue) noexcept;
  virtual uint32_t FillNodeInfo(XP_NODE_INFO* pNodeInfo) noexcept;
  virtual CXpTraverser* MakeListFrom(XpListingFunction listing) noexcept;

  PNODE NodeHandle() const noexcept { return m_pNode.get(); }
  CXpDocument* Document() const noexcept { return m_pDoc; }

 private:
  uint32_t ReadString(XpStringGetter getter, std::u16string* pOut) noexcept;
  // Fills one record with this node's name, value, CDATA flag and attributes
  // (not its children); the child list is returned through ppChildren.
  uint32_t FillOneRecord(XP_NODE_INFO* pNodeInfo, CXpTraverser** ppChildren) noexcept;
  // Appends one element built from a record (without its children): its
  // namespace declarations are made with it, so that its name and its
  // attributes' names resolve as where the record was read. On failure
  // nothing of it stays. Throws std::bad_alloc.
  CXpTraverser* AddOneElement(const XP_NODE_INFO& info);
  PNODE CreateRecordElement(const XP_NODE_INFO& info);
  // The whole record tree, or nothing of it with the failure's record.
  CXpTraverser* AddChildTree(const XP_NODE_INFO* pNodeInfo) noexcept;
  // SetAttribute with AddAttribute's checks and records, without the lookup.
  bool SetOneAttribute(const char16_t* pName, const char16_t* pValue) noexcept;
  // The attribute (or declaration) of this qualified name, as a list of one.
  CXpTraverser* AttributeNamed(const char16_t* pName) noexcept;
  // Remove of a declaration traverser: refused (last error 101, one record)
  // while a name in its scope is written with its prefix.
  CXpTraverser* RemoveDeclaration(CXpTraverser* pOwner, const std::u16string& name) noexcept;

  std::unique_ptr<std::remove_pointer_t<PNODE>, XpNodeDeleter> m_pNode;
  std::set<XP_NODE_INFO*> m_records;
  CXpDocument* m_pDoc;
  CXpTraverser* m_pFirst;
  CXpTraverser* m_pNext = nullptr;
  uint64_t m_listCount = 1;  // kept up to date on the first entry only
};

// Releases everything a node record points to and zeroes its fields (the
// record itself is not freed). Iterative, so any depth is safe.
void XpReleaseNodeInfo(XP_NODE_INFO* pNodeInfo) noexcept;

}  // namespace tvx
