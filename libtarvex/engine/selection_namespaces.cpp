/*
 * Turns the text of the SelectionNamespaces property into prefix and URI pairs, and applies the
 * two selection properties by exact name. SetSelectionProperty hands the text to
 * ParseSelectionNamespaces, which measures it within a bound and then scans it from left to right.
 * The pairs gather in local containers and reach the caller's vector only by the last move, so a
 * refusal or an exception midway changes nothing. The generation rises after that move, which lets
 * a holder of the old number notice the new prefixes.
 */
#include "libtarvex/engine/selection_namespaces.h"

#include <string_view>
#include <unordered_map>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine_text.h"
#include "platform/utf.h"

namespace tvx::engine {
namespace {

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text's length, or npos when it is longer than the limit.
size_t BoundedLength(const char16_t* text) noexcept {
  // The bound is inclusive: a text of exactly the limit has its terminator at that index and is
  // accepted, and nothing beyond it is read.
  for (size_t i = 0; i <= kMaxSelectionNamespacesLength; ++i) {
    if (text[i] == u'\0') return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

bool ParseSelectionNamespaces(const char16_t* text,
                              std::vector<std::pair<std::string, std::string>>& out,
                              bool (*isNCName)(const std::string& name)) {
  if (text == nullptr) text = u"";
  const size_t n = BoundedLength(text);
  if (n == std::u16string_view::npos) return false;
  const std::u16string_view s(text, n);
  std::vector<std::pair<std::string, std::string>> parsed;
  std::unordered_map<std::string, size_t> index;  // prefix -> entry of `parsed`
  size_t i = 0;
  for (;;) {
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n) break;
    if (s.substr(i, 5) != u"xmlns") return false;
    i += 5;
    std::string prefix;
    // Without a colon the prefix stays empty, and a name such as xmlnsfoo is refused below because
    // '=' does not follow.
    if (i < n && s[i] == ':') {
      const size_t start = ++i;
      while (i < n && s[i] != '=' && !IsSpace(s[i])) ++i;
      prefix = text::ToUtf8(std::u16string(s.substr(start, i - start)).c_str());
      if (!isNCName(prefix)) return false;
    }
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n || s[i] != '=') return false;
    ++i;
    while (i < n && IsSpace(s[i])) ++i;
    if (i == n || (s[i] != '\'' && s[i] != '"')) return false;
    const char16_t quote = s[i++];
    // Only the opening quote's own kind closes the value, so "it's" may hold an apostrophe.
    const size_t close = s.find(quote, i);
    if (close == std::u16string_view::npos) return false;
    const std::u16string_view uri = s.substr(i, close - i);
    i = close + 1;
    // Declarations must be set apart: xmlns:a='u'xmlns:b='v' is refused at the second x.
    if (i < n && !IsSpace(s[i])) return false;
    // Skipped before the empty test, so xmlns='' passes while xmlns:p='' is refused.
    if (prefix.empty()) continue;
    if (uri.empty()) return false;
    std::string uri8 = text::ToUtf8(std::u16string(uri).c_str());
    if (!text::IsXmlChars(uri8)) return false;
    // The prefix is copied into the index, so it can still be moved below. For p='a' q='b' p='c'
    // the result is p=c, q=b: the first position with the last URI.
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

Status SetSelectionProperty(const char16_t* name, const char16_t* value,
                            bool (*isNCName)(const std::string& name),
                            std::vector<std::pair<std::string, std::string>>& namespaces,
                            uint64_t& generation) {
  if (name == nullptr) return kInvalidArg;
  const std::u16string_view property(name);
  if (property == u"SelectionLanguage") {
    return value != nullptr && std::u16string_view(value) == u"XPath" ? kOk : kFail;
  }
  if (property != u"SelectionNamespaces") return kFail;
  // A null value parses as empty text, so it succeeds and removes all prefixes.
  if (!ParseSelectionNamespaces(value, namespaces, isNCName)) return kFail;
  ++generation;
  return kOk;
}

}  // namespace tvx::engine
