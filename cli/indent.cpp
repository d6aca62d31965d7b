/*
 * Makes serialized XML readable in three passes: the text is cut into tokens, the tokens are
 * nested into a tree, and the tree is written with two spaces a level. Tokens keep their source
 * characters, so names, attributes and entities are never interpreted. Where an element holds text
 * directly, its whole subtree goes out unchanged, because added white space would alter its
 * content.
 */
#include "indent.h"

#include <memory>
#include <vector>

namespace tarvex_tool {
namespace {

enum class Tok { Text, Open, Close, Empty, Other /* PI, comment, CDATA, doctype */ };

struct Token {
  Tok kind;
  std::string text;
};

// End of a construct starting at i that ends with `terminator`.
size_t Until(const std::string& s, size_t i, const char* terminator) {
  const size_t at = s.find(terminator, i);
  return at == std::string::npos ? s.size() : at + std::char_traits<char>::length(terminator);
}

// End of a tag or declaration at i: the '>' outside quotes and brackets.
size_t TagEnd(const std::string& s, size_t i) {
  // A '>' inside quotes or brackets does not end the construct: `<a t="x>y">` runs to its last
  // '>', and a doctype's internal subset in [ ] is passed over whole. Unterminated input gives the
  // end of the string.
  char quote = 0;
  int brackets = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return s.size();
}

std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t end;
    Tok kind;
    // The order of the tests matters: "<!" also begins comments and CDATA sections, which may
    // contain a bare '>' and so need their own terminators.
    if (s[i] != '<') {
      end = s.find('<', i);
      if (end == std::string::npos) end = s.size();
      kind = Tok::Text;
    } else if (s.compare(i, 4, "<!--") == 0) {
      end = Until(s, i, "-->"), kind = Tok::Other;
    } else if (s.compare(i, 9, "<![CDATA[") == 0) {
      end = Until(s, i, "]]>"), kind = Tok::Text;  // character data, like text
    } else if (s.compare(i, 2, "<?") == 0) {
      end = Until(s, i, "?>"), kind = Tok::Other;
    } else if (s.compare(i, 2, "<!") == 0) {
      end = TagEnd(s, i), kind = Tok::Other;
    } else if (s.compare(i, 2, "</") == 0) {
      end = TagEnd(s, i), kind = Tok::Close;
    } else {
      end = TagEnd(s, i);
      kind = end >= 2 && s[end - 2] == '/' ? Tok::Empty : Tok::Open;
    }
    out.push_back({kind, s.substr(i, end - i)});
    i = end;
  }
  return out;
}

struct Item {
  std::string text;                          // the token; for an element its start tag
  std::string close;                         // an element's end tag
  bool element = false;
  bool text_like = false;                    // text or CDATA
  std::vector<std::unique_ptr<Item>> items;  // an element's content
};

// Looks at direct children only. White space counts as text too, so an element that is already
// indented keeps its layout.
bool HasText(const Item& item) {
  for (const auto& child : item.items)
    if (child->text_like) return true;
  return false;
}

void Flat(const Item& item, std::string& out) {
  out += item.text;
  for (const auto& child : item.items) Flat(*child, out);
  out += item.close;
}

void Print(const Item& item, size_t depth, std::string& out) {
  out.append(depth * 2, ' ');
  // With `<a><b>t</b></a>`, a gets lines of its own and b, which holds text, stays on one line:
  // "<a>", "  <b>t</b>", "</a>".
  if (!item.element || item.items.empty() || HasText(item)) {
    Flat(item, out);
    out += '\n';
    return;
  }
  out += item.text;
  out += '\n';
  for (const auto& child : item.items) Print(*child, depth + 1, out);
  out.append(depth * 2, ' ');
  out += item.close;
  out += '\n';
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string Indent(const std::string& xml) {
  Item top;
  // The path of open elements. The raw pointers stay valid while the item vectors grow, since each
  // Item is allocated on its own.
  std::vector<Item*> open{&top};
  for (Token& t : Tokenize(xml)) {
    Item* parent = open.back();
    if (t.kind == Tok::Close) {
      // The top item is never popped; an end tag with nothing open is dropped.
      if (open.size() > 1) {
        parent->close = std::move(t.text);
        open.pop_back();
      }
      continue;
    }
    if (t.kind == Tok::Text && parent == &top && Blank(t.text)) continue;  // line breaks between top-level nodes
    auto item = std::make_unique<Item>();
    item->text = std::move(t.text);
    item->element = t.kind == Tok::Open || t.kind == Tok::Empty;
    item->text_like = t.kind == Tok::Text;
    Item* raw = item.get();
    parent->items.push_back(std::move(item));
    if (t.kind == Tok::Open) open.push_back(raw);
  }
  std::string out;
  for (const auto& item : top.items) Print(*item, 0, out);
  return out;
}

}  // namespace tarvex_tool
