/*
 * Sorts a system identifier into URI reference, URI reference with a fragment, or neither. One
 * pass checks each character and percent escape and notes a '#'; a second look at the first
 * segment checks the scheme. Either can refuse the identifier, and the fragment is reported only
 * once both have passed.
 */
#include "libtarvex/engine/native/system_identifier.h"

namespace tvx::engine::native {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// unreserved, sub-delims, ':' and '@' (RFC 3986 pchar without '%').
bool IsPathChar(char c) {
  if (IsAlpha(c) || IsDigit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

SystemIdentifierCheck CheckSystemIdentifier(std::string_view id) noexcept {
  bool fragment = false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" passes and "%4" at the end does not. The index
      // then skips the digits.
      if (i + 2 >= id.size() || !IsHex(id[i + 1]) || !IsHex(id[i + 2])) return SystemIdentifierCheck::kNoUri;
      i += 2;
    } else if (c == '#') {
      if (fragment) return SystemIdentifierCheck::kNoUri;
      fragment = true;
    } else if (!IsPathChar(c) && c != '/' && c != '?' && !(fragment && (c == '[' || c == ']'))) {
      return SystemIdentifierCheck::kNoUri;  // brackets only in a fragment
    }
  }
  // A colon in the first segment makes a scheme, which must be well formed.
  const size_t end = id.find_first_of("/?#");
  // Only a colon before the first '/', '?' or '#' counts: "a/b:c" has no scheme, "a+b:c" has the
  // scheme "a+b", and "1a:b" is refused for its leading digit.
  const size_t colon = id.substr(0, end).find(':');
  if (colon != std::string_view::npos) {
    if (colon == 0 || !IsAlpha(id[0])) return SystemIdentifierCheck::kNoUri;
    for (size_t i = 1; i < colon; ++i) {
      const char c = id[i];
      if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return SystemIdentifierCheck::kNoUri;
    }
  }
  // An empty identifier passes both checks and counts as kUri.
  return fragment ? SystemIdentifierCheck::kFragment : SystemIdentifierCheck::kUri;
}

}  // namespace tvx::engine::native
