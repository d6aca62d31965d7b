/*
 * Finds the first name, comment or other literal part of a document that the chosen encoding
 * cannot express, and words the reason. FirstUnwritable walks the nodes in document order and
 * hands them to Check, which tests their strings through Writable. That passes ASCII strings
 * without a conversion where a probe at construction has shown them to fit, and otherwise asks
 * RoundTrips. On a miss, Reason goes over the string again, character by character, to name the
 * one at fault. An empty result means that nothing was found.
 */
#include "libtarvex/engine/libxml2/encoding_check.h"

#include <libxml/entities.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace tvx::engine::detail {
namespace {

struct BufferDeleter {
  void operator()(xmlBuffer* b) const noexcept { xmlBufferFree(b); }
};
using BufferPtr = std::unique_ptr<xmlBuffer, BufferDeleter>;

bool IsAscii(const xmlChar* text) {
  for (; *text != 0; ++text) {
    if (*text >= 0x80) return false;
  }
  return true;
}

// Length in bytes of the UTF-8 sequence that starts with `lead`.
int SequenceLength(xmlChar lead) {
  // Expects the lead byte of valid UTF-8: 0xE2, the first byte of the euro sign, gives 3.
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

EncodingCheck::EncodingCheck(const std::string& encoding) noexcept : encoding_(encoding) {
  // A converter of its own: one with state (iconv) is not shared with the
  // output buffer.
  handler_ = xmlFindCharEncodingHandler(encoding.c_str());
  if (handler_ == nullptr) return;
#ifdef LIBXML_ICU_ENABLED
  strict_ = handler_->uconv_out != nullptr;
#endif
  // Tried once here so that Writable can pass ASCII strings without converting them; the length
  // leaves out the closing zero.
  static const char kPrintable[] =
      "\t\n\r !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  asciiFits_ = RoundTrips(BAD_CAST kPrintable, static_cast<int>(sizeof kPrintable - 1));
}

EncodingCheck::~EncodingCheck() {
  if (handler_ != nullptr) xmlCharEncCloseFunc(handler_);
}

// Encoded and decoded again, the text is the same: libxml2 puts a character
// reference where a character has no code in the encoding.
bool EncodingCheck::RoundTrips(const xmlChar* text, int length) {
  if (handler_ == nullptr) return false;
  BufferPtr in(xmlBufferCreate()), encoded(xmlBufferCreate()), decoded(xmlBufferCreate());
  if (!in || !encoded || !decoded) throw std::bad_alloc();
  if (xmlBufferAdd(in.get(), text, length) != 0) throw std::bad_alloc();
  if (xmlCharEncOutFunc(handler_, encoded.get(), in.get()) < 0) return false;
  if (xmlCharEncInFunc(handler_, decoded.get(), encoded.get()) < 0) return false;
  // In ISO-8859-1 the euro sign, three bytes in UTF-8, comes back as a character reference of
  // seven bytes (decimal 8364), so the lengths already differ.
  return xmlBufferLength(decoded.get()) == length &&
         std::memcmp(xmlBufferContent(decoded.get()), text, static_cast<size_t>(length)) == 0;
}

bool EncodingCheck::Writable(const xmlChar* text) {
  if (text == nullptr || *text == 0) return true;
  if (asciiFits_ && IsAscii(text)) return true;
  return RoundTrips(text, xmlStrlen(text));
}

std::string EncodingCheck::Reason(const xmlChar* text, const char* where) {
  // The first character that does not round-trip on its own.
  uint32_t code = 0;
  for (const xmlChar* p = text; *p != 0;) {
    const int n = SequenceLength(*p);
    if (!RoundTrips(p, n)) {
      int len = n;
      // len goes in as the number of bytes available and comes out as the number used.
      code = static_cast<uint32_t>(xmlGetUTF8Char(p, &len));
      break;
    }
    p += n;
  }
  char figure[16];
  // At least four hex digits are written: 0xE9 gives U+00E9, and the longest figure, U+10FFFF,
  // fits the buffer.
  std::snprintf(figure, sizeof figure, "U+%04X", code);
  return std::string("The character ") + figure + " in " + where +
         " cannot be written in the encoding " + encoding_ + ".";
}

// The literal parts of one node (not its children).
std::string EncodingCheck::Check(xmlNode* node) {
  auto check = [this](const xmlChar* text, const char* where) {
    return Writable(text) ? std::string() : Reason(text, where);
  };
  std::string why;
  // Names, comments, CDATA sections and processing instructions are checked in either mode, since
  // a character reference is not recognized inside them. Text and attribute values can carry one,
  // so they are checked only when strict_ is set, which the constructor does for an ICU converter.
  switch (node->type) {
    case XML_ELEMENT_NODE:
      if (!(why = check(node->name, "an element name")).empty()) return why;
      if (node->ns != nullptr && !(why = check(node->ns->prefix, "a namespace prefix")).empty()) return why;
      for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (!(why = check(ns->prefix, "a namespace prefix")).empty()) return why;
      }
      for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (!(why = check(a->name, "an attribute name")).empty()) return why;
        if (a->ns != nullptr && !(why = check(a->ns->prefix, "a namespace prefix")).empty()) return why;
        for (const xmlNode* t = a->children; strict_ && t != nullptr; t = t->next) {
          if (!(why = check(t->content, "an attribute value")).empty()) return why;
        }
      }
      // A namespace name is written as the value of its xmlns attribute, hence the wording and the
      // strict_ condition.
      for (xmlNs* ns = node->nsDef; strict_ && ns != nullptr; ns = ns->next) {
        if (!(why = check(ns->href, "an attribute value")).empty()) return why;
      }
      return why;
    case XML_TEXT_NODE: return strict_ ? check(node->content, "text") : why;
    case XML_CDATA_SECTION_NODE: return check(node->content, "a CDATA section");
    case XML_COMMENT_NODE: return check(node->content, "a comment");
    case XML_PI_NODE:
      if (!(why = check(node->name, "a processing instruction")).empty()) return why;
      return check(node->content, "a processing instruction");
    case XML_ENTITY_REF_NODE: return check(node->name, "an entity reference");
    case XML_DTD_NODE: {
      auto* dtd = reinterpret_cast<xmlDtd*>(node);
      for (const xmlChar* part : {dtd->name, dtd->ExternalID, dtd->SystemID}) {
        if (!(why = check(part, "the document type declaration")).empty()) return why;
      }
      return why;
    }
    case XML_ENTITY_DECL: {
      auto* entity = reinterpret_cast<xmlEntity*>(node);
      for (const xmlChar* part : {entity->name, entity->ExternalID, entity->SystemID}) {
        if (!(why = check(part, "the document type declaration")).empty()) return why;
      }
      return why;
    }
    case XML_ELEMENT_DECL: return check(node->name, "the document type declaration");
    case XML_ATTRIBUTE_DECL:
      if (!(why = check(node->name, "the document type declaration")).empty()) return why;
      return check(reinterpret_cast<xmlAttribute*>(node)->elem, "the document type declaration");
    default:
      return why;
  }
}

std::string EncodingCheck::FirstUnwritable(xmlDoc* doc, xmlNode* documentType) {
  if (documentType != nullptr) {
    std::string why = Check(documentType);
    // The declarations are direct children of the document type, so one level is enough.
    for (xmlNode* c = documentType->children; why.empty() && c != nullptr; c = c->next) why = Check(c);
    if (!why.empty()) return why;
  }
  auto* top = reinterpret_cast<xmlNode*>(doc);
  xmlNode* cur = doc->children;
  while (cur != nullptr) {
    std::string why = Check(cur);
    if (!why.empty()) return why;
    // An entity reference is not entered: its child is the entity's declaration, from which the
    // parent links lead to the document type and not back to this place.
    if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
      cur = cur->children;
      continue;
    }
    while (cur != top && cur->next == nullptr) cur = cur->parent;
    // The document is the parent of the top-level nodes, so the climb reaches it when no node is
    // left.
    if (cur == top) break;
    cur = cur->next;
  }
  return {};
}

}  // namespace tvx::engine::detail
