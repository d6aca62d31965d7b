// The namespace list of SelectionNamespaces and Evaluate: space-separated
// xmlns:p='uri' declarations, parsed in one pass.
#include <string_view>
#include <unordered_map>

#include "libtarvex/engine/native/xpath.h"
#include "libtarvex/engine/native/xpath_chars.h"
#include "platform/utf.h"

namespace tvx::engine::native {
namespace {

// Turns the declaration text into prefix and URI pairs for XPath evaluation. The length is bounded
// first, then a single cursor walks the declarations, collecting pairs in a local list beside a
// map from prefix to list position. The caller's bindings are replaced only once the whole text
// has parsed, so a refusal leaves them as they were.
bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text's length, or npos when it is longer than the limit.
size_t BoundedLength(const char16_t* text) noexcept {
  // The bound is inclusive: a text of exactly the limit still passes, its terminator being read at
  // that index and nothing beyond it.
  for (size_t i = 0; i <= kMaxSelectionNamespacesLength; ++i) {
    if (text[i] == u'\0') return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

bool ParseSelectionNamespaces(const char16_t* text, XPathBindings& out) {
  if (text == nullptr) text = u"";
  const size_t n = BoundedLength(text);
  if (n == std::u16string_view::npos) return false;
  const std::u16string_view s(text, n);
  XPathBindings parsed;
  std::unordered_map<std::string, size_t> index;  // prefix -> entry of `parsed`
  size_t i = 0;
  for (;;) {
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n) break;
    if (s.substr(i, 5) != u"xmlns") return false;
    i += 5;
    std::string prefix;
    if (i < n && s[i] == ':') {
      const size_t start = ++i;
      while (i < n && s[i] != '=' && !IsSpace(s[i])) ++i;
      const std::u16string_view name = s.substr(start, i - start);
      prefix = platform::Utf16ToUtf8(name);
      if (platform::HasUnpairedSurrogate(name) || !xpath::IsNCName(prefix)) return false;
    }
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n || s[i] != '=') return false;
    ++i;
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n || (s[i] != '\'' && s[i] != '"')) return false;
    const char16_t quote = s[i++];
    const size_t close = s.find(quote, i);
    if (close == std::u16string_view::npos) return false;
    const std::u16string_view uri = s.substr(i, close - i);
    i = close + 1;
    // A blank or the end must follow the closing quote, so xmlns:a='u'xmlns:b='v' is refused.
    if (i < n && !IsSpace(s[i])) return false;
    // A default declaration, xmlns='u', must be well formed but binds nothing, and its URI is not
    // checked.
    if (prefix.empty()) continue;
    if (uri.empty() || platform::HasUnpairedSurrogate(uri)) return false;
    std::string uri8 = platform::Utf16ToUtf8(uri);
    if (!xpath::IsXmlChars(uri8)) return false;
    // A repeated prefix keeps its first place but takes the last URI: a='1' b='2' a='3' yields
    // a='3', b='2'.
    const auto [it, added] = index.try_emplace(prefix, parsed.size());
    if (added) {
      parsed.emplace_back(std::move(prefix), std::move(uri8));
    } else {
      parsed[it->second].second = std::move(uri8);
    }
  }
  out = std::move(parsed);
  return true;
}

}  // namespace tvx::engine::native
