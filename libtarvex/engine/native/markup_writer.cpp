#include "libtarvex/engine/native/markup_writer.h"

#include "libtarvex/engine/native/xhtml_rules.h"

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

const char* EscapeOf(unsigned char c) {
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

// The end of the run from `p` of bytes without any of `mask`.
const char* RunEnd(const char* p, const char* end, uint8_t mask) {
  while (p < end && (kEscapes.flags[static_cast<unsigned char>(*p)] & mask) == 0) ++p;
  return p;
}

// Children that stop the indentation of their element's content (XHTML's
// rules leave CDATA out).
bool StopsIndentation(Kind k, bool xhtml) {
  return k == Kind::kText || k == Kind::kEntityReference || (k == Kind::kCData && !xhtml);
}

std::string_view LocalName(const TNode& n) { return n.name != nullptr ? n.name->local.view() : std::string_view(); }

constexpr int kMaxIndentLevels = 30;  // libxml2 indents at most 60 spaces
constexpr char kSpaces[] = "                                                            ";

}  // namespace

void MarkupWriter::Indent() {
  if (!format_) return;
  const int levels = level_ > kMaxIndentLevels ? kMaxIndentLevels : level_;
  out_.append(kSpaces, static_cast<size_t>(levels) * 2);
}

void MarkupWriter::Text(Str text) {
  const char* p = text.data;
  const char* end = p + text.size;
  while (p < end) {
    const char* run = RunEnd(p, end, kText);
    out_.append(p, static_cast<size_t>(run - p));
    if (run == end) break;
    out_.append(EscapeOf(static_cast<unsigned char>(*run)));
    p = run + 1;
  }
}

void MarkupWriter::AttributeValue(Str value) {
  const uint8_t mask = options_.hexAttributeCharacters ? (kAttribute | kHigh) : kAttribute;
  const auto* p = reinterpret_cast<const unsigned char*>(value.data);
  const auto* end = p + value.size;
  while (p < end) {
    const auto* run = reinterpret_cast<const unsigned char*>(
        RunEnd(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), mask));
    out_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run - p));
    if (run == end) break;
    if (*run < 0x80) {
      out_.append(EscapeOf(*run));
      p = run + 1;
      continue;
    }
    // libxml2 writes the character as a hexadecimal reference.
    const unsigned char lead = *run;
    const size_t n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    size_t i = 1;
    for (; i < n && run + i < end; ++i) c = c << 6 | (run[i] & 0x3F);
    char reference[16];
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t k = sizeof reference;
    reference[--k] = ';';
    do {
      reference[--k] = kHex[c & 0xF];
      c >>= 4;
    } while (c != 0);
    reference[--k] = 'x';
    reference[--k] = '#';
    reference[--k] = '&';
    out_.append(reference + k, sizeof reference - k);
    p = run + i;
  }
}

void MarkupWriter::CData(Str text) {
  if (text.size == 0) {
    out_.append("<![CDATA[]]>");
    return;
  }
  // A "]]>" inside ends one section after "]]" and starts the next with ">".
  const char* start = text.data;
  const char* end = start + text.size;
  for (const char* p = start; p + 2 < end; ++p) {
    if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
      out_.append("<![CDATA[");
      out_.append(start, static_cast<size_t>(p + 2 - start));
      out_.append("]]>");
      start = p + 2;
      p += 1;
    }
  }
  if (start != end) {
    out_.append("<![CDATA[");
    out_.append(start, static_cast<size_t>(end - start));
    out_.append("]]>");
  }
}

void MarkupWriter::NamespaceDeclaration(const TNode& d) {
  const std::string_view prefix = d.name != nullptr ? d.name->local.view() : std::string_view();
  if (prefix == "xml") return;
  out_.append(" xmlns");
  if (!prefix.empty()) {
    out_ += ':';
    out_.append(prefix);
  }
  out_ += '=';
  // libxml2 quotes the URI: single quotes when it holds a double quote but
  // no single one. "&" and "<" are escaped so that the output stays well
  // formed (libxml2 writes them bare).
  const std::string_view uri = d.uri.view();
  const bool single = uri.find('"') != std::string_view::npos && uri.find('\'') == std::string_view::npos;
  const char quote = single ? '\'' : '"';
  out_ += quote;
  for (const char c : uri) {
    if (c == '&') {
      out_.append("&amp;");
    } else if (c == '<') {
      out_.append("&lt;");
    } else if (c == '"' && !single) {
      out_.append("&quot;");
    } else {
      out_ += c;
    }
  }
  out_ += quote;
}

void MarkupWriter::StartTag(const TNode& e) {
  out_ += '<';
  if (e.name != nullptr) Raw(e.name->qname);
  bool declared = false;
  if (options_.undeclareDefault) {
    Str current = default_;
    bool changed = false;
    for (const TNode* a = e.attributes; a != nullptr && a->kind == Kind::kNamespace; a = a->next) {
      if (a->name == nullptr || a->name->local.empty()) {
        current = a->uri;
        changed = true;
      }
    }
    if (e.uri.empty() && !current.empty() && (e.name == nullptr || e.name->prefix.empty())) {
      out_.append(" xmlns=\"\"");
      current = Str{};
      changed = true;
      declared = true;
    }
    if (changed) {
      scopes_.push_back({&e, default_});
      default_ = current;
    }
  }
  for (const TNode* a = e.attributes; a != nullptr && a->kind == Kind::kNamespace; a = a->next) {
    NamespaceDeclaration(*a);
    declared = true;
  }
  if (options_.xhtml) {
    if (LocalName(e) == "html" && e.uri.empty() && !declared) {
      out_.append(" xmlns=\"");
      out_.append(kXhtmlNamespace);
      out_ += '"';
    }
    XhtmlAttributes(e);
    return;
  }
  for (const TNode* a = e.attributes; a != nullptr; a = a->next) {
    if (a->kind == Kind::kNamespace) continue;
    out_ += ' ';
    if (a->name != nullptr) Raw(a->name->qname);
    out_.append("=\"");
    AttributeValue(a->value);
    out_ += '"';
  }
}

void MarkupWriter::XhtmlAttributes(const TNode& e) {
  const TNode *id = nullptr, *name = nullptr, *lang = nullptr, *xmlLang = nullptr;
  for (const TNode* a = e.attributes; a != nullptr; a = a->next) {
    if (a->kind == Kind::kNamespace) continue;
    const std::string_view local = LocalName(*a);
    const bool noNamespace = a->uri.empty();
    Str value = a->value;
    if (noNamespace && local == "id") {
      id = a;
    } else if (noNamespace && local == "name") {
      name = a;
    } else if (noNamespace && local == "lang") {
      lang = a;
    } else if (!noNamespace && local == "lang" && a->name->prefix.view() == "xml") {
      xmlLang = a;
    } else if (noNamespace && value.empty() && IsHtmlBooleanAttribute(local)) {
      value = a->name->local;  // libxml2 gives it its name as value (and keeps that)
    }
    out_ += ' ';
    Raw(a->name->qname);
    out_.append("=\"");
    AttributeValue(value);
    out_ += '"';
  }
  auto repeat = [this](const char* as, const TNode& a) {
    out_.append(as);
    out_.append("=\"");
    AttributeValue(a.value);
    out_ += '"';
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
    out_ += '\n';
    ++level_;
    Indent();
    --level_;
  }
  out_.append("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=");
  out_.append(options_.encoding);
  out_.append("\" />");
}

void MarkupWriter::EndTag(const TNode& e) {
  out_.append("</");
  if (e.name != nullptr) Raw(e.name->qname);
  out_ += '>';
}

void MarkupWriter::EmptyElementEnd(const TNode& e) {
  if (!options_.xhtml) {
    out_.append("/>");
    return;
  }
  const bool meta = NeedsContentTypeMeta(e);
  if ((e.name == nullptr || e.name->prefix.empty()) && IsXhtmlEmpty(e) && !meta) {
    out_.append(" />");
    return;
  }
  out_ += '>';
  if (meta) {
    ContentTypeMeta();
    if (format_) out_ += '\n';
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
      Text(n.value);
      return;
    case Kind::kCData:
      CData(n.value);
      return;
    case Kind::kEntityReference:
      out_ += '&';
      if (n.name != nullptr) Raw(n.name->qname);
      out_ += ';';
      return;
    case Kind::kProcessingInstruction:
      if (!top) Indent();
      out_.append("<?");
      if (n.name != nullptr) Raw(n.name->qname);
      if (n.value.data != nullptr) {
        out_ += ' ';
        Raw(n.value);
      }
      out_.append("?>");
      return;
    case Kind::kComment:
      if (!top) Indent();
      if (n.value.data == nullptr) return;
      out_.append("<!--");
      Raw(n.value);
      out_.append("-->");
      return;
    case Kind::kAttribute:
    case Kind::kNamespace:
    case Kind::kDocument:
      return;
  }
}

void MarkupWriter::Node(const TNode& root) {
  format_ = options_.indent;
  level_ = 0;
  default_ = Str{};
  scopes_.clear();
  const TNode* unformatted = nullptr;
  const TNode* cur = &root;
  while (true) {
    if (cur->kind == Kind::kElement && cur->first != nullptr) {
      if (cur != &root) Indent();
      StartTag(*cur);
      out_ += '>';
      if (options_.xhtml && NeedsContentTypeMeta(*cur)) ContentTypeMeta();
      if (format_) {
        for (const TNode* c = cur->first; c != nullptr; c = c->next) {
          if (StopsIndentation(c->kind, options_.xhtml)) {
            format_ = false;
            unformatted = cur;
            break;
          }
        }
      }
      if (format_) out_ += '\n';
      ++level_;
      cur = cur->first;
      continue;
    }
    Leaf(*cur, cur == &root);
    if (cur == &root) return;
    if (format_) out_ += '\n';
    while (cur->next == nullptr) {
      cur = cur->parent;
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
      if (format_) out_ += '\n';
    }
    cur = cur->next;
  }
}

}  // namespace tvx::engine::native
