#include "libtarvex/engine/native/markup_writer.h"

#include "libtarvex/engine/native/xhtml_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tvx::engine::native {
namespace {

// What each byte needs in text (kText) and in attribute values (kAttribute);
// kHigh marks the bytes of non-ASCII characters.
constexpr uint8_t kText = 1, kAttribute = 2, kHigh = 4;

struct EscapeTable {
  uint8_t flags[256] = {};
  constexpr EscapeTable() {
    for (const unsigned char c : {'<', '>', '&', '\r'}) flags[c] |= kText;
    for (const unsigned char c : {'<', '>', '&', '\r', '\n', '\t', '"'}) flags[c] |= kAttribute;
    for (int c = 0x80; c < 0x100; ++c) flags[c] |= kHigh;
  }
};
constexpr EscapeTable kEscapes;

std::string_view EscapeOf(unsigned char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\r': return "&#13;";
    case '\n': return "&#10;";
    case '\t': return "&#9;";
    default: return "&quot;";
  }
}

// The most bytes one input byte becomes: "&amp;" in text, "&quot;" in an
// attribute value; a character reference, "&#x10FFFF;", at most.
constexpr size_t kLongestTextEscape = 5, kLongestAttributeEscape = 6, kLongestReference = 10;

// "&#xE9;" at `d`; the end of it.
char* WriteHexReference(char* d, uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char digits[8];
  size_t k = sizeof digits;
  do {
    digits[--k] = kHex[code & 0xF];
    code >>= 4;
  } while (code != 0 && k > 0);
  *d++ = '&';
  *d++ = '#';
  *d++ = 'x';
  std::memcpy(d, digits + k, sizeof digits - k);
  d += sizeof digits - k;
  *d++ = ';';
  return d;
}

// The length of the run of bytes from `p` that need none of the escapes in
// `mask` (the escape table's bits).
size_t PlainRun(const unsigned char* p, const unsigned char* end, uint8_t mask) noexcept {
  const unsigned char* q = p;
  while (q < end && (kEscapes.flags[*q] & mask) == 0) ++q;
  return static_cast<size_t>(q - p);
}

// Writes the bytes from `from` up to `stop` escaped for an attribute value
// at `d`, which has room for their worst case; `mask`: the escape table's
// bits that need an escape. A character that starts before `stop` is
// written whole, from its bytes up to `end`. Moves `from` past what it
// wrote; the end of the output.
char* WriteValue(char* d, const unsigned char*& from, const unsigned char* stop,
                 const unsigned char* end, uint8_t mask) noexcept {
  const unsigned char* p = from;  // local: the bytes written cannot move it
  while (p < stop) {
    const unsigned char c = *p;
    if ((kEscapes.flags[c] & mask) == 0) {
      *d++ = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c < 0x80) {
      const std::string_view escape = EscapeOf(c);
      std::memcpy(d, escape.data(), escape.size());
      d += escape.size();
      ++p;
      continue;
    }
    // libxml2 writes the character as a hexadecimal reference.
    const size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t code = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    size_t i = 1;
    for (; i < n && p + i < end; ++i) code = code << 6 | (p[i] & 0x3F);
    d = WriteHexReference(d, code);
    p += i;
  }
  from = p;
  return d;
}

// Children that stop the indentation of their element's content (XHTML's
// rules leave CDATA out).
bool StopsIndentation(Kind k, bool xhtml) {
  return k == Kind::kText || k == Kind::kEntityReference || (k == Kind::kCData && !xhtml);
}

std::string_view LocalName(const TNode& n) { return n.name() != nullptr ? n.name()->local.view() : std::string_view(); }

constexpr int kMaxIndentLevels = 30;  // libxml2 indents at most 60 spaces
constexpr char kSpaces[] = "                                                            ";

}  // namespace

void MarkupWriter::Indent() {
  if (!format_) return;
  const int levels = level_ > kMaxIndentLevels ? kMaxIndentLevels : level_;
  Put(kSpaces, static_cast<size_t>(levels) * 2);
}

// Text and attribute values go through in pieces of at most kPiece bytes,
// each with room made for its worst case (every byte escaped) before it.
constexpr size_t kPiece = 4096;

void MarkupWriter::Text(Str text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data);
  const auto* end = p + text.size;
  while (p < end) {
    const auto* pieceEnd = static_cast<size_t>(end - p) > kPiece ? p + kPiece : end;
    char* d = Room(static_cast<size_t>(pieceEnd - p) * kLongestTextEscape);
    while (p < pieceEnd) {
      // The run up to the next byte to escape, copied whole.
      const size_t plain = PlainRun(p, pieceEnd, kText);
      CopyBytes(d, reinterpret_cast<const char*>(p), plain);
      d += plain;
      p += plain;
      if (p == pieceEnd) break;
      const std::string_view escape = EscapeOf(*p++);
      std::memcpy(d, escape.data(), escape.size());
      d += escape.size();
    }
    at_ = d;
  }
}

uint8_t MarkupWriter::ValueMask() const noexcept {
  return options_.hexAttributeCharacters ? (kAttribute | kHigh) : kAttribute;
}

void MarkupWriter::Value(Str value) {
  const uint8_t mask = ValueMask();
  const auto* p = reinterpret_cast<const unsigned char*>(value.data);
  const auto* end = p + value.size;
  while (p < end) {
    const auto* pieceEnd = static_cast<size_t>(end - p) > kPiece ? p + kPiece : end;
    char* d = Room(static_cast<size_t>(pieceEnd - p) * kLongestAttributeEscape + kLongestReference);
    at_ = WriteValue(d, p, pieceEnd, end, mask);
  }
}

void MarkupWriter::CData(Str text) {
  if (text.size == 0) {
    Lit("<![CDATA[]]>");
    return;
  }
  // A "]]>" inside ends one section after "]]" and starts the next with ">".
  const char* start = text.data;
  const char* end = start + text.size;
  for (const char* p = start; p + 2 < end; ++p) {
    if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
      Lit("<![CDATA[");
      Put(start, static_cast<size_t>(p + 2 - start));
      Lit("]]>");
      start = p + 2;
      p += 1;
    }
  }
  if (start != end) {
    Lit("<![CDATA[");
    Put(start, static_cast<size_t>(end - start));
    Lit("]]>");
  }
}

void MarkupWriter::NamespaceDeclaration(const TNode& d) {
  const std::string_view prefix = d.name() != nullptr ? d.name()->local.view() : std::string_view();
  if (prefix == "xml") return;
  Lit(" xmlns");
  if (!prefix.empty()) {
    Put(':');
    Put(prefix);
  }
  Put('=');
  // libxml2 quotes the URI: single quotes when it holds a double quote but
  // no single one. "&" and "<" are escaped so that the output stays well
  // formed (libxml2 writes them bare).
  const std::string_view uri = d.uri().view();
  const bool single = uri.find('"') != std::string_view::npos && uri.find('\'') == std::string_view::npos;
  const char quote = single ? '\'' : '"';
  Put(quote);
  for (const char c : uri) {
    if (c == '&') {
      Lit("&amp;");
    } else if (c == '<') {
      Lit("&lt;");
    } else if (c == '"' && !single) {
      Lit("&quot;");
    } else {
      Put(c);
    }
  }
  Put(quote);
}

// The default namespace in force after `e`'s declarations, for xmlns="" on
// an element in no namespace inside a non-empty default: entered for `e`
// when it changes. Whether it wrote xmlns="".
bool MarkupWriter::EnterDefaultScope(const TNode& e) {
  Str current = default_;
  bool changed = false;
  bool declared = false;
  for (const TNode* a = e.attributes(); a != nullptr && a->kind == Kind::kNamespace; a = a->next()) {
    if (a->name() == nullptr || a->name()->local.empty()) {
      current = a->uri();
      changed = true;
    }
  }
  if (e.uri().empty() && !current.empty() && (e.name() == nullptr || e.name()->prefix.empty())) {
    Lit(" xmlns=\"\"");
    current = Str{};
    changed = true;
    declared = true;
  }
  if (changed) {
    scopes_.push_back({&e, default_});
    default_ = current;
  }
  return declared;
}

void MarkupWriter::StartTag(const TNode& e) {
  const Name* elementName = e.name();
  const Str qname = elementName != nullptr ? elementName->qname : Str{};
  char* d = Room(size_t{qname.size} + 1);
  *d++ = '<';
  CopyBytes(d, qname.data, qname.size);
  at_ = d + qname.size;
  const TNode* const first = e.attributes();
  const bool declarations = first != nullptr && first->kind == Kind::kNamespace;
  // Nothing to undeclare or to enter without declarations or a default in force.
  bool declared = options_.undeclareDefault && (declarations || !default_.empty()) && EnterDefaultScope(e);
  if (declarations) {
    for (const TNode* a = first; a != nullptr && a->kind == Kind::kNamespace; a = a->next()) {
      NamespaceDeclaration(*a);
      declared = true;
    }
  }
  if (options_.xhtml) {
    if (LocalName(e) == "html" && e.uri().empty() && !declared) {
      Lit(" xmlns=\"");
      Lit(kXhtmlNamespace);
      Put('"');
    }
    XhtmlAttributes(e);
    return;
  }
  // Each attribute in one go: room for its worst case, then written through
  // a local cursor rather than a check of room (and a reload of the cursor)
  // for every piece. A long one goes piece by piece.
  const uint8_t mask = ValueMask();
  for (const TNode* a = first; a != nullptr; a = a->next()) {
    if (a->kind == Kind::kNamespace) continue;
    // Name and value read once: the stores below may alias the node.
    const Name* name = a->name();
    const Str value = a->value();
    const Str attributeName = name != nullptr ? name->qname : Str{};
    if (value.size > kPiece) {
      Put(' ');
      Raw(attributeName);
      Lit("=\"");
      Value(value);
      Put('"');
      continue;
    }
    d = Room(size_t{attributeName.size} + 4 + size_t{value.size} * kLongestAttributeEscape + kLongestReference);
    *d++ = ' ';
    CopyBytes(d, attributeName.data, attributeName.size);
    d += attributeName.size;
    *d++ = '=';
    *d++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(value.data);
    const auto* end = p + value.size;
    const size_t plain = PlainRun(p, end, mask);
    CopyBytes(d, value.data, plain);
    d += plain;
    p += plain;
    if (p != end) d = WriteValue(d, p, end, end, mask);
    *d++ = '"';
    at_ = d;
  }
}

void MarkupWriter::XhtmlAttributes(const TNode& e) {
  const TNode *id = nullptr, *name = nullptr, *lang = nullptr, *xmlLang = nullptr;
  for (const TNode* a = e.attributes(); a != nullptr; a = a->next()) {
    if (a->kind == Kind::kNamespace) continue;
    const std::string_view local = LocalName(*a);
    const bool noNamespace = a->uri().empty();
    Str value = a->value();
    if (noNamespace && local == "id") {
      id = a;
    } else if (noNamespace && local == "name") {
      name = a;
    } else if (noNamespace && local == "lang") {
      lang = a;
    } else if (!noNamespace && local == "lang" && a->name()->prefix.view() == "xml") {
      xmlLang = a;
    } else if (noNamespace && value.empty() && IsHtmlBooleanAttribute(local)) {
      value = a->name()->local;  // libxml2 gives it its name as value (and keeps that)
    }
    Put(' ');
    Raw(a->name()->qname);
    Lit("=\"");
    Value(value);
    Put('"');
  }
  auto repeat = [this](const char* as, const TNode& a) {
    Put(std::string_view(as));
    Lit("=\"");
    Value(a.value());
    Put('"');
  };
  if (name != nullptr && id == nullptr && TakesIdFromName(LocalName(e))) repeat(" id", *name);
  if (lang != nullptr && xmlLang == nullptr) {
    repeat(" xml:lang", *lang);
  } else if (xmlLang != nullptr && lang == nullptr) {
    repeat(" lang", *xmlLang);
  }
}

// On a line of its own, one level in, with indentation.
void MarkupWriter::ContentTypeMeta() {
  if (format_) {
    Put('\n');
    ++level_;
    Indent();
    --level_;
  }
  Lit("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=");
  Put(options_.encoding);
  Lit("\" />");
}

void MarkupWriter::EndTag(const TNode& e) {
  const Str qname = e.name() != nullptr ? e.name()->qname : Str{};
  char* d = Room(size_t{qname.size} + 3);
  d[0] = '<';
  d[1] = '/';
  CopyBytes(d + 2, qname.data, qname.size);
  d[2 + qname.size] = '>';
  at_ = d + qname.size + 3;
}

void MarkupWriter::EmptyElementEnd(const TNode& e) {
  if (!options_.xhtml) {
    Lit("/>");
    return;
  }
  const bool meta = NeedsContentTypeMeta(e);
  if ((e.name() == nullptr || e.name()->prefix.empty()) && IsXhtmlEmpty(e) && !meta) {
    Lit(" />");
    return;
  }
  Put('>');
  if (meta) {
    ContentTypeMeta();
    if (format_) Put('\n');
  }
  EndTag(e);
}

// Every node but an element with children.
void MarkupWriter::Leaf(const TNode& n, bool top) {
  switch (n.kind) {
    case Kind::kElement:
      if (!top) Indent();
      StartTag(n);
      EmptyElementEnd(n);
      LeaveDefaultScope(n);
      return;
    case Kind::kText:
      Text(n.value());
      return;
    case Kind::kCData:
      CData(n.value());
      return;
    case Kind::kEntityReference:
      Put('&');
      if (n.name() != nullptr) Raw(n.name()->qname);
      Put(';');
      return;
    case Kind::kProcessingInstruction:
      if (!top) Indent();
      Lit("<?");
      if (n.name() != nullptr) Raw(n.name()->qname);
      if (n.value().data != nullptr) {
        Put(' ');
        Raw(n.value());
      }
      Lit("?>");
      return;
    case Kind::kComment:
      if (!top) Indent();
      if (n.value().data == nullptr) return;
      Lit("<!--");
      Raw(n.value());
      Lit("-->");
      return;
    case Kind::kAttribute:
    case Kind::kNamespace:
    case Kind::kDocument:
      return;
  }
}

// Brackets a public call: the cursor opened at the string's end, the string
// cut to the bytes written when the call ends, thrown or not.
class MarkupWriter::Session {
 public:
  explicit Session(MarkupWriter& w) noexcept : w_(w) { w_.Open(); }
  ~Session() { w_.Close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  MarkupWriter& w_;
};

void MarkupWriter::Open() noexcept {
  at_ = out_.data() + out_.size();
  end_ = at_;
}

void MarkupWriter::Close() noexcept {
  out_.resize(static_cast<size_t>(at_ - out_.data()));
  at_ = end_ = nullptr;
}

void MarkupWriter::Grow(size_t n) {
  // Room a chunk at a time: the string fills the chunk with zeros, which
  // stays in the cache until the bytes written overwrite it. The chunk
  // grows with the output (half of it, from 512 bytes to 64 KiB), so that a
  // small document is not charged for zeroing room it never uses.
  constexpr size_t kSmallestChunk = 512, kLargestChunk = size_t{64} << 10;
  const size_t used = static_cast<size_t>(at_ - out_.data());
  size_t chunk = used / 2;
  chunk = chunk < kSmallestChunk ? kSmallestChunk : chunk > kLargestChunk ? kLargestChunk : chunk;
  out_.resize(used + (n > chunk ? n : chunk));
  at_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

void MarkupWriter::AttributeValue(Str value) {
  const Session session(*this);
  Value(value);
}

void MarkupWriter::Node(const TNode& root) {
  const Session session(*this);
  format_ = options_.indent;
  level_ = 0;
  default_ = Str{};
  scopes_.clear();
  const TNode* unformatted = nullptr;
  const TNode* cur = &root;
  while (true) {
    if (cur->kind == Kind::kElement && cur->first() != nullptr) {
      if (cur != &root) Indent();
      StartTag(*cur);
      Put('>');
      if (options_.xhtml && NeedsContentTypeMeta(*cur)) ContentTypeMeta();
      if (format_) {
        for (const TNode* c = cur->first(); c != nullptr; c = c->next()) {
          if (StopsIndentation(c->kind, options_.xhtml)) {
            format_ = false;
            unformatted = cur;
            break;
          }
        }
      }
      if (format_) Put('\n');
      ++level_;
      cur = cur->first();
      continue;
    }
    Leaf(*cur, cur == &root);
    if (cur == &root) return;
    if (format_) Put('\n');
    while (cur->next() == nullptr) {
      cur = cur->parent();
      // An element whose children are all written: its end tag.
      if (level_ > 0) --level_;
      Indent();
      EndTag(*cur);
      LeaveDefaultScope(*cur);
      if (cur == unformatted) {
        format_ = options_.indent;
        unformatted = nullptr;
      }
      if (cur == &root) return;
      if (format_) Put('\n');
    }
    cur = cur->next();
  }
}

}  // namespace tvx::engine::native
