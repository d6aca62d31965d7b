// Text nodes that hold only white space are dropped at load, except where
// xml:space="preserve" is in scope: as the parser builds the tree (while its
// nodes are still in the cache), or by a walk over a finished tree.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tvx::engine::detail {

// Drops them from a finished tree. Returns whether any element has
// declarations that the serialization adjusts (DeclarationsNeedAdjusting).
bool DropWhiteSpaceText(xmlDoc* doc);

// Drops them while `main` parses: each text node is finished when a sibling
// node or its parent's end follows, and is looked at then. Nodes that the
// parser copies in from entity content come without such events, so a tree
// with a document type declaration still needs the walk. Entity content
// parsed on a context of its own is left alone: it is copied to places of
// different xml:space.
class BlankTextFilter {
 public:
  // Hooks the filter into `main`'s SAX handler (after its options are set)
  // for the filter's lifetime, on this thread. With keepBlanks it drops
  // nothing and only tells what it observes.
  explicit BlankTextFilter(xmlParserCtxt* main, bool keepBlanks = false) noexcept;
  ~BlankTextFilter();
  BlankTextFilter(const BlankTextFilter&) = delete;
  BlankTextFilter& operator=(const BlankTextFilter&) = delete;

  bool Failed() const noexcept { return failed_; }  // out of memory
  bool DeclarationsToAdjust() const noexcept { return declarationsToAdjust_; }
  // The position of the main input just past the root element's end tag
  // (0, 0 until the root has ended).
  int32_t RootEndLine() const noexcept { return rootEndLine_; }
  int32_t RootEndColumn() const noexcept { return rootEndColumn_; }

 private:
  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                           int nbAttributes, int nbDefaulted, const xmlChar** attributes);
  static void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                         const xmlChar* uri);
  static void Comment(void* ctx, const xmlChar* value);
  static void Instruction(void* ctx, const xmlChar* target, const xmlChar* data);
  static void CData(void* ctx, const xmlChar* value, int len);
  static void Reference(void* ctx, const xmlChar* name);
  // Drops the last child of the current element when it is such a text.
  void DropFinishedText() noexcept;

  xmlParserCtxt* main_;
  xmlSAXHandler original_;
  BlankTextFilter* outer_;  // the filter active before this one on the thread
  // Open elements with whether xml:space="preserve" is in scope there.
  std::vector<std::pair<xmlNode*, bool>> open_;
  bool keepBlanks_;
  bool failed_ = false;
  bool declarationsToAdjust_ = false;
  int32_t rootEndLine_ = 0;
  int32_t rootEndColumn_ = 0;
};

}  // namespace tvx::engine::detail
