#include "libtarvex/engine/native/uri_reference.h"

#include <cstdint>

namespace tvx::engine::native {
namespace {

// A cursor over the text; at() past the end gives 0, as at a terminator.
class Cursor {
 public:
  explicit Cursor(std::string_view text) noexcept : text_(text) {}
  char at(size_t ahead = 0) const noexcept {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool done() const noexcept { return pos_ >= text_.size(); }
  size_t pos() const noexcept { return pos_; }
  void seek(size_t pos) noexcept { pos_ = pos; }
  void skip(size_t n = 1) noexcept { pos_ += n; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) noexcept {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(char c) noexcept {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(char c) noexcept {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}
bool IsPctEncoded(const Cursor& c) noexcept {
  return c.at() == '%' && IsHexDigit(c.at(1)) && IsHexDigit(c.at(2));
}
bool IsPChar(const Cursor& c) noexcept {
  const char ch = c.at();
  return IsUnreserved(ch) || IsPctEncoded(c) || IsSubDelim(ch) || ch == ':' || ch == '@';
}
// Steps over one character; a percent-encoded one is three.
void Next(Cursor& c) noexcept { c.skip(c.at() == '%' ? 3 : 1); }

// A segment: pchars up to `forbid`. False only when it may not be empty and
// the text there starts with no pchar (a forbidden first pchar is an empty
// segment).
bool Segment(Cursor& c, char forbid, bool mayBeEmpty) noexcept {
  if (!IsPChar(c)) return mayBeEmpty;
  while (IsPChar(c) && c.at() != forbid) Next(c);
  return true;
}

void MoreSegments(Cursor& c) noexcept {
  while (c.at() == '/') {
    c.skip();
    Segment(c, '\0', true);
  }
}

bool Scheme(Cursor& c) noexcept {
  if (!IsAlpha(c.at())) return false;
  c.skip();
  while (IsAlpha(c.at()) || IsDigit(c.at()) || c.at() == '+' || c.at() == '-' || c.at() == '.') {
    c.skip();
  }
  return true;
}

// [userinfo "@"] host [":" port]
bool Authority(Cursor& c) noexcept {
  const size_t start = c.pos();
  while (IsUnreserved(c.at()) || IsPctEncoded(c) || IsSubDelim(c.at()) || c.at() == ':') Next(c);
  if (c.at() == '@') {
    c.skip();
  } else {
    c.seek(start);
  }
  if (c.at() == '[') {
    while (!c.done() && c.at() != ']') c.skip();
    if (c.at() != ']') return false;
    c.skip();
  } else {
    while (IsUnreserved(c.at()) || IsPctEncoded(c) || IsSubDelim(c.at())) Next(c);
  }
  if (c.at() == ':') {
    c.skip();
    // A port beyond the range of an int is refused.
    if (!IsDigit(c.at())) return false;
    int64_t port = 0;
    while (IsDigit(c.at())) {
      port = port * 10 + (c.at() - '0');
      if (port > INT32_MAX) return false;
      c.skip();
    }
  }
  return true;
}

// "//" authority path-abempty, path-absolute, or (for a URI after its
// scheme) path-rootless, (for a relative reference) path-noscheme; or none.
bool HierarchicalPart(Cursor& c, bool relative) noexcept {
  if (c.at() == '/' && c.at(1) == '/') {
    c.skip(2);
    if (!Authority(c)) return false;
    MoreSegments(c);
  } else if (c.at() == '/') {
    c.skip();
    if (Segment(c, '\0', false)) MoreSegments(c);
  } else if (IsPChar(c)) {
    Segment(c, relative ? ':' : '\0', false);
    MoreSegments(c);
  }
  return true;
}

// ["?" query] ["#" fragment], then the end.
bool QueryFragmentEnd(Cursor& c) noexcept {
  if (c.at() == '?') {
    c.skip();
    while (IsPChar(c) || c.at() == '/' || c.at() == '?') Next(c);
  }
  if (c.at() == '#') {
    c.skip();
    while (IsPChar(c) || c.at() == '/' || c.at() == '?' || c.at() == '[' || c.at() == ']') Next(c);
  }
  return c.done();
}

bool IsUri(std::string_view text) noexcept {
  Cursor c(text);
  if (!Scheme(c) || c.at() != ':') return false;
  c.skip();
  return HierarchicalPart(c, false) && QueryFragmentEnd(c);
}

bool IsRelativeReference(std::string_view text) noexcept {
  Cursor c(text);
  return HierarchicalPart(c, true) && QueryFragmentEnd(c);
}

}  // namespace

bool IsUriReference(std::string_view text) noexcept {
  return IsUri(text) || IsRelativeReference(text);
}

}  // namespace tvx::engine::native
