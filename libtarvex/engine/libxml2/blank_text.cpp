/*
 * Removes text nodes that hold only white space, except where xml:space="preserve" applies, and
 * notes whether namespace declarations need adjusting. DropWhiteSpaceText does this on a finished
 * tree in one walk without recursion. BlankTextFilter does it during a parse: it wraps the
 * parser's SAX handlers and judges a text node once the next event shows that it is complete. Both
 * keep a stack with the inherited xml:space setting of the open elements.
 */
#include "libtarvex/engine/libxml2/blank_text.h"

#include <libxml/dict.h>

#include "libtarvex/engine/libxml2/engine_impl.h"

namespace tvx::engine::detail {
namespace {

bool IsPreserveValue(const xmlChar* v) { return xmlStrEqual(v, BAD_CAST "preserve"); }

// xml:space of an element: 1 preserve, 0 default, -1 not given.
int SpaceSetting(const xmlNode* element) noexcept {
  // A value other than "preserve", an empty one included, counts as 0 and so ends an inherited
  // preserve.
  for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
    if (a->ns != nullptr && xmlStrEqual(a->name, BAD_CAST "space") &&
        xmlStrEqual(a->ns->href, XML_XML_NAMESPACE)) {
      const xmlChar* v = a->children != nullptr ? a->children->content : nullptr;
      return IsPreserveValue(v) ? 1 : 0;
    }
  }
  return -1;
}

// Null and empty text count as blank. Only the four XML white space characters match, so a
// no-break space keeps its node.
bool IsWhiteSpaceOnly(const xmlChar* text) noexcept {
  if (text == nullptr) return true;
  for (; *text != 0; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

// The node has to leave its siblings' and parent's links first, since xmlFreeNode does not unlink
// it.
void Free(xmlNode* text) noexcept {
  UnlinkRaw(text);
  xmlFreeNode(text);
}

}  // namespace

// Attribute names are interned in the document's dictionary: when "space"
// is not there, no element has xml:space and attributes need no look.
bool DropWhiteSpaceText(xmlDoc* doc) {
  const bool mayHaveSpace =
      doc->dict == nullptr || xmlDictExists(doc->dict, BAD_CAST "space", 5) != nullptr;
  bool declarationsToAdjust = false;
  // One entry for each element entered and not yet left, above a base entry for the document.
  // Inside <a xml:space="preserve"><b xml:space="default"> it holds false, true, false.
  std::vector<bool> preserve{false};
  auto* top = reinterpret_cast<xmlNode*>(doc);
  xmlNode* cur = doc->children;
  while (cur != nullptr) {
    xmlNode* next = nullptr;
    if (cur->type == XML_ELEMENT_NODE) {
      if (cur->nsDef != nullptr && !declarationsToAdjust) declarationsToAdjust = DeclarationsNeedAdjusting(cur);
      const int setting = mayHaveSpace ? SpaceSetting(cur) : -1;
      preserve.push_back(setting < 0 ? preserve.back() : setting == 1);
      // Only elements are entered. The children of an entity reference node belong to the entity's
      // declaration and are left alone.
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
      preserve.pop_back();
    } else if (cur->type == XML_TEXT_NODE && !preserve.back() && IsWhiteSpaceOnly(cur->content)) {
      // Both links are read before the node is freed.
      next = cur->next;
      xmlNode* parent = cur->parent;
      Free(cur);
      if (next != nullptr) {
        cur = next;
        continue;
      }
      // For <a><b> </b></a>, removing the text makes b current and pops its entry here; the loop
      // below then climbs to a, pops that entry, and stops at the document.
      cur = parent;  // continue as if leaving the last child of `parent`
      if (cur == top) break;
      preserve.pop_back();
    }
    // Climbs until a node has a next sibling, popping one entry for each element left.
    while (cur != top && cur->next == nullptr) {
      cur = cur->parent;
      if (cur == top) break;
      preserve.pop_back();
    }
    if (cur == top) break;
    cur = cur->next;
  }
  return declarationsToAdjust;
}

namespace {

// The filter of the load running on this thread. Callbacks of contexts that
// share the handler (entity content) reach it too.
thread_local BlankTextFilter* t_active = nullptr;

}  // namespace

// Changes the handler structure in place after copying it, so contexts that share it call these
// functions too. The characters callback stays as it was, because text may arrive in several
// pieces and cannot be judged until another event follows. Remembering the outer filter lets loads
// nest on one thread, provided that filters end in reverse order.
BlankTextFilter::BlankTextFilter(xmlParserCtxt* main, bool keepBlanks) noexcept
    : main_(main), original_(*main->sax), outer_(t_active), keepBlanks_(keepBlanks) {
  xmlSAXHandler* sax = main->sax;
  sax->startElementNs = StartElement;
  sax->endElementNs = EndElement;
  sax->comment = Comment;
  sax->processingInstruction = Instruction;
  sax->cdataBlock = CData;
  sax->reference = Reference;
  t_active = this;
}

BlankTextFilter::~BlankTextFilter() {
  *main_->sax = original_;
  t_active = outer_;
}

// Must run before the original handler adds a node or closes the element, while the finished text
// is still the last child. In <a> <b/> x</a>, the start of b removes the first blank, and the end
// of a keeps " x".
void BlankTextFilter::DropFinishedText() noexcept {
  if (keepBlanks_) return;
  xmlNode* parent = main_->node;
  if (parent == nullptr || open_.empty() || open_.back().first != parent) return;
  xmlNode* last = parent->last;
  if (last != nullptr && last->type == XML_TEXT_NODE && !open_.back().second &&
      IsWhiteSpaceOnly(last->content)) {
    Free(last);
  }
}

void BlankTextFilter::StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                                   const xmlChar* uri, int nbNamespaces,
                                   const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                   const xmlChar** attributes) {
  BlankTextFilter* f = t_active;
  // Events from another context, such as one parsing entity content, are passed on without
  // filtering.
  const bool filtered = ctx == f->main_;
  if (filtered) f->DropFinishedText();
  // Taken before the original handler, which makes the new element current. If the node is
  // unchanged afterwards, no element was opened and nothing may be pushed.
  xmlNode* parent = f->main_->node;
  if (f->original_.startElementNs != nullptr) {
    f->original_.startElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces,
                                nbAttributes, nbDefaulted, attributes);
  }
  xmlNode* element = f->main_->node;
  if (!filtered || element == nullptr || element == parent) return;
  if (!f->declarationsToAdjust_ && element->nsDef != nullptr)
    f->declarationsToAdjust_ = DeclarationsNeedAdjusting(element);
  const int setting = SpaceSetting(element);
  const bool inherited = !f->open_.empty() && f->open_.back().second;
  try {
    f->open_.emplace_back(element, setting < 0 ? inherited : setting == 1);
  } catch (...) {
    // An exception must not pass through libxml2's C frames, so the failure is recorded and the
    // parse stopped.
    f->failed_ = true;
    xmlStopParser(f->main_);
  }
}

void BlankTextFilter::EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                                 const xmlChar* uri) {
  BlankTextFilter* f = t_active;
  const bool filtered = ctx == f->main_;
  // Read first, because the original handler moves the current node back to the parent.
  xmlNode* element = f->main_->node;
  if (filtered) f->DropFinishedText();
  if (f->original_.endElementNs != nullptr) f->original_.endElementNs(ctx, localname, prefix, uri);
  if (filtered && !f->open_.empty() && f->open_.back().first == element) {
    f->open_.pop_back();
    const xmlParserCtxt* main = f->main_;
    // An empty stack means that the root has just closed. The position comes from the outermost
    // input, not from an entity's.
    if (f->open_.empty() && main->inputNr >= 1 && main->inputTab[0] != nullptr) {
      f->rootEndLine_ = main->inputTab[0]->line;
      f->rootEndColumn_ = main->inputTab[0]->col;
    }
  }
}

// A comment ends the text before it, as do the instruction, CDATA section and reference below.
// Without the check here, the new node would become the last child and the blank would stay.
void BlankTextFilter::Comment(void* ctx, const xmlChar* value) {
  BlankTextFilter* f = t_active;
  if (ctx == f->main_) f->DropFinishedText();
  if (f->original_.comment != nullptr) f->original_.comment(ctx, value);
}

void BlankTextFilter::Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  BlankTextFilter* f = t_active;
  if (ctx == f->main_) f->DropFinishedText();
  if (f->original_.processingInstruction != nullptr)
    f->original_.processingInstruction(ctx, target, data);
}

void BlankTextFilter::CData(void* ctx, const xmlChar* value, int len) {
  BlankTextFilter* f = t_active;
  if (ctx == f->main_) f->DropFinishedText();
  if (f->original_.cdataBlock != nullptr) f->original_.cdataBlock(ctx, value, len);
}

void BlankTextFilter::Reference(void* ctx, const xmlChar* name) {
  BlankTextFilter* f = t_active;
  if (ctx == f->main_) f->DropFinishedText();
  if (f->original_.reference != nullptr) f->original_.reference(ctx, name);
}

}  // namespace tvx::engine::detail
