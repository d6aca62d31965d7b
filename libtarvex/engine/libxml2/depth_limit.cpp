#include "libtarvex/engine/libxml2/depth_limit.h"

#include <libxml/parserInternals.h>

#include "libtarvex/engine/engine.h"

namespace tvx::engine::detail {

const char kTooDeepMessage[] = "Excessive depth in document: more than 4096 element levels.";

void RaiseParserDepthLimit() noexcept {
  static_assert(kMaxElementDepth == 4096, "kTooDeepMessage names the limit");
  // libxml2 refuses once more than this many elements are open around a new
  // one: with the limit itself it never refuses an element the engine's own
  // check lets through.
  if (xmlParserMaxDepth < static_cast<unsigned int>(kMaxElementDepth)) {
    xmlParserMaxDepth = static_cast<unsigned int>(kMaxElementDepth);
  }
}

bool StartsTooDeep(const xmlParserCtxt* ctxt) noexcept {
  // The new element's name is pushed after its start callback.
  return ctxt->nameNr >= kMaxElementDepth;
}

int32_t ElementLevel(const xmlNode* node) noexcept {
  int32_t levels = 0;
  for (; node != nullptr; node = node->parent) {
    if (node->type == XML_ELEMENT_NODE) ++levels;
  }
  return levels;
}

int32_t SubtreeElementLevels(const xmlNode* root, int32_t atMost) noexcept {
  if (root == nullptr || root->type != XML_ELEMENT_NODE) return 0;
  int32_t level = 1;
  int32_t deepest = 1;
  const xmlNode* cur = root;
  for (;;) {
    const xmlNode* down = cur->children;
    while (down != nullptr && down->type != XML_ELEMENT_NODE) down = down->next;
    if (down != nullptr) {
      cur = down;
      if (++level > deepest) deepest = level;
      if (deepest > atMost) return deepest;
      continue;
    }
    // Next element sibling of cur or of an ancestor below root.
    for (;;) {
      if (cur == root) return deepest;
      const xmlNode* next = cur->next;
      while (next != nullptr && next->type != XML_ELEMENT_NODE) next = next->next;
      if (next != nullptr) {
        cur = next;
        break;
      }
      cur = cur->parent;
      --level;
    }
  }
}

}  // namespace tvx::engine::detail
