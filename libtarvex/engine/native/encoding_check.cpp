/*
 * Finds the first piece of a document that an encoding cannot hold and words the reason.
 * FirstUnwritable tests the document type's literals, then walks the tree in document order and
 * hands each node to Check, which picks the parts that matter for its kind. Each part goes through
 * Writable, which asks the converter for a round trip unless the ASCII shortcut settles it; on a
 * failure Reason looks for the character to name. An empty string means "fits" throughout, and the
 * first non-empty one ends the walk.
 */
#include "libtarvex/engine/native/encoding_check.h"

#include <cstdio>

namespace tvx::engine::native {
namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Judges by the lead byte alone: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
size_t SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// `s` must not be empty. For the bytes E2 82 AC the lead leaves 0x2, the next byte makes it 0x82
// and the last 0x20AC.
uint32_t CodePointAt(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = SequenceLength(p[0]);
  // A sequence cut short by the end of the text yields its lead byte, so the loop below never
  // reads past the end.
  if (n == 1 || s.size() < n) return p[0];
  uint32_t c = p[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) c = c << 6 | (p[i] & 0x3F);
  return c;
}

}  // namespace

EncodingCheck::EncodingCheck(Converter& converter, std::string_view encoding)
    : converter_(converter), encoding_(encoding), strict_(converter.strict()) {
  static constexpr char kPrintable[] =
      "\t\n\r !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  // One probe up front lets Writable pass plain ASCII text without calling the converter again.
  // The length leaves out the array's closing null.
  asciiFits_ = converter_.RoundTrips(std::string_view(kPrintable, sizeof kPrintable - 1));
}

bool EncodingCheck::Writable(std::string_view text) {
  if (text.empty()) return true;
  if (asciiFits_ && IsAscii(text)) return true;
  return converter_.RoundTrips(text);
}

// Called once Writable has refused `text` as a whole; it retries character by character to find
// the one to name.
std::string EncodingCheck::Reason(std::string_view text, const char* where) {
  // The first character that does not round-trip on its own.
  uint32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(static_cast<unsigned char>(text[i]));
    const std::string_view one = text.substr(i, n);
    if (!converter_.RoundTrips(one)) {
      code = CodePointAt(one);
      break;
    }
    i += n;
  }
  // Four bytes of UTF-8 give at most six hex digits, so "U+" with them and the closing null fits
  // in 16.
  char figure[16];
  std::snprintf(figure, sizeof figure, "U+%04X", static_cast<unsigned>(code));
  return std::string("The character ") + figure + " in " + where +
         " cannot be written in the encoding " + encoding_ + ".";
}

// The literal parts of one node (not its children).
std::string EncodingCheck::Check(const TNode& node) {
  auto check = [this](Str text, const char* where) {
    return Writable(text.view()) ? std::string() : Reason(text.view(), where);
  };
  std::string why;
  switch (node.kind) {
    case Kind::kElement:
      if (node.name() != nullptr) {
        if (!(why = check(node.name()->local, "an element name")).empty()) return why;
        if (!(why = check(node.name()->prefix, "a namespace prefix")).empty()) return why;
      }
      // Relies on the namespace declarations standing ahead of the attributes in this list: the
      // loop ends at the first node of another kind.
      for (const TNode* a = node.attributes(); a != nullptr && a->kind == Kind::kNamespace; a = a->next()) {
        if (a->name() != nullptr && !(why = check(a->name()->local, "a namespace prefix")).empty()) return why;
      }
      for (const TNode* a = node.attributes(); a != nullptr; a = a->next()) {
        if (a->kind != Kind::kAttribute || a->name() == nullptr) continue;
        if (!(why = check(a->name()->local, "an attribute name")).empty()) return why;
        if (!(why = check(a->name()->prefix, "a namespace prefix")).empty()) return why;
        // Without a strict converter a value can fall back on character references, so it is not
        // tested; names have no such way out.
        if (strict_ && !(why = check(a->value(), "an attribute value")).empty()) return why;
      }
      // Namespace URIs are tested last, so a fault in an attribute is reported before one in a
      // URI.
      for (const TNode* a = node.attributes(); strict_ && a != nullptr && a->kind == Kind::kNamespace; a = a->next()) {
        if (!(why = check(a->uri(), "an attribute value")).empty()) return why;
      }
      return why;
    case Kind::kText: return strict_ ? check(node.value(), "text") : why;
    case Kind::kCData: return check(node.value(), "a CDATA section");
    case Kind::kComment: return check(node.value(), "a comment");
    case Kind::kProcessingInstruction:
      if (node.name() != nullptr && !(why = check(node.name()->qname, "a processing instruction")).empty()) return why;
      return check(node.value(), "a processing instruction");
    case Kind::kEntityReference:
      return node.name() != nullptr ? check(node.name()->qname, "an entity reference") : why;
    default:
      return why;
  }
}

std::string EncodingCheck::FirstUnwritable(const TNode& document, const DocumentTypeText* documentType) {
  if (documentType != nullptr) {
    for (const DocumentTypeText::Literal& l : documentType->literals) {
      if (!Writable(l.text)) return Reason(l.text, l.where);
    }
  }
  const TNode* cur = document.first();
  while (cur != nullptr) {
    std::string why = Check(*cur);
    if (!why.empty()) return why;
    // Only elements are descended into; an entity reference is judged by its name, not by its
    // children.
    if (cur->kind == Kind::kElement && cur->first() != nullptr) {
      cur = cur->first();
      continue;
    }
    while (cur != &document && cur->next() == nullptr) cur = cur->parent();
    // The climb ends at the document when no ancestor has a further sibling, which means that the
    // whole tree has been seen.
    if (cur == &document) break;
    cur = cur->next();
  }
  return {};
}

}  // namespace tvx::engine::native
