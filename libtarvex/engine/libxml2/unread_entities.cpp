#include "libtarvex/engine/libxml2/unread_entities.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/hash.h>
#include <libxml/valid.h>

#include <cstdio>
#include <vector>

namespace tvx::engine::detail {
namespace {

// Marks (in _private) a document type after an unread parameter entity
// reference, and the declarations, comments and processing instructions
// that a parameter entity's text gave (the reference is written instead).
char kAfterUnreadReference;
char kFromParameterEntity;

bool AfterUnreadReference(const xmlParserCtxt* ctxt) {
  const xmlDoc* doc = ctxt->myDoc;
  return doc != nullptr && doc->intSubset != nullptr && doc->intSubset->_private == &kAfterUnreadReference &&
         ctxt->standalone != 1 && ctxt->inSubset == 1;
}

// An unread parameter entity reference and a skipped attribute-list
// declaration each switch off one thing of the parser until its next
// callback: entity replacement (so that the reference is not read) and SAX2
// defaults (so that the declaration's default and type are not recorded).
void Resume(xmlParserCtxt* ctxt) {
  ctxt->replaceEntities = 1;
  ctxt->sax2 = 1;
}

// Appends `node` to the document type without merging it into a text before.
void AppendToDocumentType(xmlDtd* dtd, xmlNode* node) {
  node->parent = reinterpret_cast<xmlNode*>(dtd);
  node->doc = dtd->doc;
  node->prev = dtd->last;
  if (dtd->last != nullptr) dtd->last->next = node; else dtd->children = node;
  dtd->last = node;
}

// Ends the parse as failed (the load then reports the context's error).
void OutOfMemory(xmlParserCtxt* ctxt) {
  ctxt->errNo = XML_ERR_NO_MEMORY;
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

// What the parser added to the document type since `last`, while it read a
// parameter entity's text, is not written back: the reference is.
void MarkIfFromParameterEntity(const xmlParserCtxt* ctxt, xmlDtd* dtd, const xmlNode* last) {
  if (dtd != nullptr && ctxt->inSubset == 1 && ctxt->inputNr > 1 && dtd->last != last && dtd->last != nullptr) {
    dtd->last->_private = &kFromParameterEntity;
  }
}

xmlDtd* DocumentTypeOf(const xmlParserCtxt* ctxt) {
  return ctxt->myDoc != nullptr ? ctxt->myDoc->intSubset : nullptr;
}

// Keeps a parameter entity reference in the document type for writing back:
// the text "%name;" where it stood. False when out of memory.
bool KeepReference(xmlParserCtxt* ctxt, xmlDtd* dtd, const xmlChar* name) {
  xmlNode* text = xmlNewDocText(ctxt->myDoc, nullptr);
  xmlChar* reference = xmlStrdup(BAD_CAST "%");
  reference = xmlStrcat(xmlStrcat(reference, name), BAD_CAST ";");
  if (text == nullptr || reference == nullptr) {
    xmlFreeNode(text);
    xmlFree(reference);
    OutOfMemory(ctxt);
    return false;
  }
  text->content = reference;
  text->name = xmlStringTextNoenc;  // written as it is
  const xmlNode* last = dtd->last;
  AppendToDocumentType(dtd, text);
  MarkIfFromParameterEntity(ctxt, dtd, last);
  return true;
}

xmlEntity* GetEntity(void* ctx, const xmlChar* name) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  Resume(ctxt);
  xmlEntity* entity = ctxt->myDoc != nullptr ? xmlGetDocEntity(ctxt->myDoc, name) : nullptr;
  if (entity == nullptr || entity->etype != XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    // Unparsed entities are refused by the parser wherever they are referenced.
    return entity != nullptr && entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY
               ? entity
               : xmlSAX2GetEntity(ctx, name);
  }
  // An external parsed entity: returned unread (the parser reads none with
  // XML_PARSE_NOENT out of its options) and refused by the parser in an
  // attribute value. In content the reference becomes a node.
  if (ctxt->inSubset == 0 && ctxt->instate != XML_PARSER_ATTRIBUTE_VALUE && ctxt->node != nullptr) {
    xmlNode* reference = xmlNewReference(ctxt->myDoc, name);
    if (reference == nullptr || xmlAddChild(ctxt->node, reference) == nullptr) {
      xmlFreeNode(reference);
      OutOfMemory(ctxt);
      return nullptr;
    }
  }
  return entity;
}

xmlEntity* GetParameterEntity(void* ctx, const xmlChar* name) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  Resume(ctxt);
  xmlEntity* entity = ctxt->myDoc != nullptr ? xmlGetParameterEntity(ctxt->myDoc, name) : nullptr;
  xmlDtd* dtd = DocumentTypeOf(ctxt);
  // The parser also looks an entity up at the end of its own declaration,
  // and meets references inside a declaration read from a parameter
  // entity's text: an external one stays unread there too (libxml2 would
  // load it through its default loader, which opens the file).
  if (ctxt->instate == XML_PARSER_ENTITY_DECL || ctxt->instate == XML_PARSER_ENTITY_VALUE) {
    if (entity != nullptr && entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
      ctxt->replaceEntities = 0;
      ctxt->hasPErefs = 1;
      return entity;
    }
    return xmlSAX2GetParameterEntity(ctx, name);
  }
  const bool kept = entity != nullptr && ctxt->inSubset == 1 && dtd != nullptr;
  if (entity == nullptr || entity->etype != XML_EXTERNAL_PARAMETER_ENTITY) {
    // An internal one is read; its text's declarations are marked as they
    // come (MarkIfFromParameterEntity) and the reference is written back.
    if (kept && !KeepReference(ctxt, dtd, name)) return nullptr;
    return xmlSAX2GetParameterEntity(ctx, name);
  }
  if (kept) {
    if (!KeepReference(ctxt, dtd, name)) return nullptr;
    dtd->_private = &kAfterUnreadReference;
  }
  // Left unread by the parser while entity replacement is off; the
  // references after it may name entities it would have declared.
  ctxt->replaceEntities = 0;
  ctxt->hasPErefs = 1;
  return entity;
}

void EntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                const xmlChar* systemId, xmlChar* content) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  Resume(ctxt);
  xmlDtd* dtd = DocumentTypeOf(ctxt);
  xmlNode* last = dtd != nullptr ? dtd->last : nullptr;
  xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
  MarkIfFromParameterEntity(ctxt, dtd, last);
  if (!AfterUnreadReference(ctxt) || dtd->last == last || dtd->last->type != XML_ENTITY_DECL) return;
  // Declared and kept in the document type for writing back, but not found
  // by its name: moved in its table to a key that is no name.
  auto* entity = reinterpret_cast<xmlEntity*>(dtd->last);
  const bool parameter = entity->etype == XML_INTERNAL_PARAMETER_ENTITY ||
                         entity->etype == XML_EXTERNAL_PARAMETER_ENTITY;
  auto* table = static_cast<xmlHashTable*>(parameter ? dtd->pentities : dtd->entities);
  char key[32];
  std::snprintf(key, sizeof key, " %p", static_cast<void*>(entity));
  if (table == nullptr || xmlHashLookup(table, entity->name) != entity) return;
  if (xmlHashAddEntry(table, BAD_CAST key, entity) != 0) {
    OutOfMemory(ctxt);
    return;
  }
  xmlHashRemoveEntry(table, entity->name, nullptr);
}

void AttributeDecl(void* ctx, const xmlChar* elem, const xmlChar* fullname, int type, int def,
                   const xmlChar* defaultValue, xmlEnumeration* tree) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  Resume(ctxt);
  xmlDtd* dtd = DocumentTypeOf(ctxt);
  xmlNode* last = dtd != nullptr ? dtd->last : nullptr;
  xmlSAX2AttributeDecl(ctx, elem, fullname, type, def, defaultValue, tree);
  MarkIfFromParameterEntity(ctxt, dtd, last);
  if (dtd == nullptr || dtd->last == last || dtd->last->type != XML_ATTRIBUTE_DECL) return;
  // libxml2 drops a default that is not valid for the type (a validity
  // error), which would write back a malformed declaration: it is kept.
  auto* added = reinterpret_cast<xmlAttribute*>(dtd->last);
  if (added->defaultValue == nullptr && defaultValue != nullptr) {
    added->defaultValue = ctxt->dict != nullptr ? xmlDictLookup(ctxt->dict, defaultValue, -1)
                                                : xmlStrdup(defaultValue);
    if (added->defaultValue == nullptr) OutOfMemory(ctxt);
  }
  if (AfterUnreadReference(ctxt)) ctxt->sax2 = 0;  // no default, no type: not processed
}

// Runs one of libxml2's handlers that may add to the document type, marking
// what a parameter entity's text added.
template <class Handler>
void AddingToDocumentType(void* ctx, Handler handler) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  Resume(ctxt);
  xmlDtd* dtd = DocumentTypeOf(ctxt);
  const xmlNode* last = dtd != nullptr ? dtd->last : nullptr;
  handler();
  MarkIfFromParameterEntity(ctxt, DocumentTypeOf(ctxt), last);
}

void ElementDecl(void* ctx, const xmlChar* name, int type, xmlElementContent* content) {
  AddingToDocumentType(ctx, [&] { xmlSAX2ElementDecl(ctx, name, type, content); });
}

void Comment(void* ctx, const xmlChar* value) {
  AddingToDocumentType(ctx, [&] { xmlSAX2Comment(ctx, value); });
}

void ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  AddingToDocumentType(ctx, [&] { xmlSAX2ProcessingInstruction(ctx, target, data); });
}

void NotationDecl(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId) {
  Resume(static_cast<xmlParserCtxt*>(ctx));
  xmlSAX2NotationDecl(ctx, name, publicId, systemId);
}

// Called when the internal subset has ended, before the root element.
void ExternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  Resume(static_cast<xmlParserCtxt*>(ctx));
  xmlSAX2ExternalSubset(ctx, name, externalId, systemId);
}

}  // namespace

bool IsNoWellFormednessError(int code) noexcept {
  return code == XML_WAR_UNDECLARED_ENTITY || code == XML_ERR_INVALID_URI;
}

void LeaveExternalEntitiesUnread(xmlParserCtxt* ctxt) noexcept {
  // With XML_PARSE_NOENT in the options the parser would read an external
  // parsed entity at its first reference; entity replacement itself
  // (replaceEntities) stays on for internal entities.
  ctxt->options &= ~XML_PARSE_NOENT;
  xmlSAXHandler* sax = ctxt->sax;
  sax->getEntity = GetEntity;
  sax->getParameterEntity = GetParameterEntity;
  sax->entityDecl = EntityDecl;
  sax->attributeDecl = AttributeDecl;
  sax->elementDecl = ElementDecl;
  sax->comment = Comment;
  sax->processingInstruction = ProcessingInstruction;
  sax->notationDecl = NotationDecl;
  sax->externalSubset = ExternalSubset;
}

DocumentTypeAsWritten::DocumentTypeAsWritten(xmlDtd* dtd) : dtd_(dtd) {
  if (dtd_ == nullptr) return;
  bool marked = false;
  for (xmlNode* c = dtd_->children; c != nullptr; c = c->next) {
      all_.push_back(c);  // may throw: nothing changed yet
    marked = marked || c->_private == &kFromParameterEntity;
  }
  if (!marked) {
    all_.clear();
    return;
  }
  xmlNode* prev = nullptr;
  dtd_->children = nullptr;
  for (xmlNode* c : all_) {
    if (c->_private == &kFromParameterEntity) continue;
    c->prev = prev;
    if (prev != nullptr) prev->next = c; else dtd_->children = c;
    prev = c;
  }
  if (prev != nullptr) prev->next = nullptr;
  dtd_->last = prev;
}

DocumentTypeAsWritten::~DocumentTypeAsWritten() {
  if (all_.empty()) return;
  xmlNode* prev = nullptr;
  for (xmlNode* c : all_) {
    c->prev = prev;
    if (prev != nullptr) prev->next = c; else dtd_->children = c;
    prev = c;
  }
  prev->next = nullptr;
  dtd_->last = prev;
}

}  // namespace tvx::engine::detail
