/*
 * Parses INI text into sections and entries and answers reads from them. Parse decodes the bytes,
 * splits them into lines and stores sections and keys in file order, duplicates included. Find
 * walks that order and stops at the first match, and the three Parsed reads go through Find,
 * treating a null document like a missing key.
 */
#include "platform/ini_profile.h"

#include <cstring>

#include "platform/utf.h"

namespace tvx::platform {
namespace {

char16_t Fold(char16_t c, bool slashesEqual) noexcept {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (slashesEqual && c == u'/') return u'\\';
  return c;
}

bool SameName(const std::u16string& a, const char16_t* b, bool slashesEqual) noexcept {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Fold(a[i], slashesEqual) != Fold(b[i], slashesEqual)) return false;
  // Both must end together, so "Run" does not match "Running".
  return i == a.size() && b[i] == 0;
}

// Lines are split at '\n' alone, so the '\r' of a CRLF ending is trimmed here as a blank.
bool IsBlank(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF; }

std::u16string_view Trim(std::u16string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Low byte first: 41 00 gives U+0041. An odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Utf8ToUtf16(bytes);
}

}  // namespace

void IniDocument::Parse(std::string_view bytes) {
  sections_.clear();
  std::u16string text = DecodeText(bytes);
  // The views below point into `text`, so it must outlive the loop; what is kept is copied into
  // strings.
  std::u16string_view rest(text);
  Section* current = nullptr;
  while (!rest.empty()) {
    size_t end = rest.find(u'\n');
    std::u16string_view line = Trim(rest.substr(0, end));
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      size_t close = line.find(u']');
      // A header without ']' is skipped and `current` stays, so the keys after it go to the
      // section before.
      if (close == std::u16string_view::npos) continue;
      sections_.push_back({std::u16string(Trim(line.substr(1, close - 1))), {}});
      // Growing the vector may move its sections, so the pointer is taken anew after each
      // push_back.
      current = &sections_.back();
      continue;
    }
    size_t eq = line.find(u'=');
    // Keys before the first section header are dropped. The first '=' splits, so "a=b=c" gives key
    // "a" and value "b=c".
    if (!current || eq == std::u16string_view::npos) continue;
    std::u16string_view key = Trim(line.substr(0, eq));
    // Trimming comes before the quotes are removed, so blanks inside the quotes survive.
    std::u16string_view value = Trim(line.substr(eq + 1));
    // One pair of enclosing quotes is removed, as the profile functions do.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
      value = value.substr(1, value.size() - 2);
    if (key.empty()) continue;
    current->entries.push_back({std::u16string(key), std::u16string(value)});
  }
}

// The pointer leads into the document and ends with the next Parse, assignment or destruction. Key
// names never treat slashes as equal, whatever `slashesEqual` says.
const std::u16string* IniDocument::Find(const char16_t* section, const char16_t* key,
                                        bool slashesEqual) const noexcept {
  if (!section || !key) return nullptr;
  for (const Section& s : sections_) {
    if (!SameName(s.name, section, slashesEqual)) continue;
    for (const Entry& e : s.entries)
      if (SameName(e.key, key, false)) return &e.value;
    return nullptr;  // only the first section of that name counts
  }
  return nullptr;
}

size_t ReadParsedString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return 0;
  const std::u16string* found = doc ? doc->Find(section, key) : nullptr;
  const char16_t* text = found ? found->c_str() : (defaultValue ? defaultValue : u"");
  size_t len = found ? found->size() : Utf16Length(text);
  // With capacity 4, "hello" is cut to "hel" and the answer is 3.
  if (len > capacity - 1) len = capacity - 1;
  // memmove lets `defaultValue` overlap `out`.
  std::memmove(out, text, len * sizeof(char16_t));
  out[len] = 0;
  // A value holding a NUL ends there, as a C string would.
  return Utf16Length(out);
}

uint32_t ReadParsedInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                       int32_t defaultValue) noexcept {
  const std::u16string* found = doc ? doc->Find(section, key) : nullptr;
  // Only a missing key gives the default; a value without leading digits, such as "abc", reads as
  // 0.
  if (!found) return static_cast<uint32_t>(defaultValue);
  const char16_t* p = found->c_str();
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  uint32_t value = 0;
  // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1, and "-1" gives
  // 4294967295.
  for (; *p >= u'0' && *p <= u'9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - u'0');
  return negative ? 0u - value : value;
}

bool ParsedValueContains(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         char16_t c, size_t width) noexcept {
  const std::u16string* found = doc ? doc->Find(section, key) : nullptr;
  if (!found) return false;
  const size_t at = found->find(c);
  // The first match decides, as later ones lie further right: in "ab,c" the comma is at 2, seen
  // with width 3 but not with 2.
  return at != std::u16string::npos && at < width;
}

}  // namespace tvx::platform
