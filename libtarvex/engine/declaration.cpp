/*
 * Handles the XML declaration in two stages. ExtractDeclaration takes a document's raw bytes,
 * works out unit width and byte order, and yields the trimmed ASCII text; ParseDeclarationData
 * then checks such text with a scanner that only moves forward. IsUnreadableEncoding stands apart
 * and looks at an encoding name alone.
 */
#include "libtarvex/engine/declaration.h"

#include <cstdint>

namespace tvx::engine::detail {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class DeclarationScanner {
 public:
  explicit DeclarationScanner(std::string_view text) : text_(text) {}

  bool SkipSpace() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    return pos_ > start;
  }
  bool AtEnd() const { return pos_ == text_.size(); }

  // name Eq quoted-value; false when the next word is not `name`.
  bool Attribute(std::string_view name, std::string& value) {
    // pos_ never passes the end, so substr cannot throw; near the end it yields a shorter piece
    // that fails to match.
    if (text_.substr(pos_, name.size()) != name) return false;
    // Works on a local position and stores it in pos_ only on success, so after a mismatch the
    // caller can try another name from the same place.
    size_t p = pos_ + name.size();
    while (p < text_.size() && IsSpace(text_[p])) ++p;
    if (p >= text_.size() || text_[p] != '=') return false;
    ++p;
    while (p < text_.size() && IsSpace(text_[p])) ++p;
    if (p >= text_.size() || (text_[p] != '"' && text_[p] != '\'')) return false;
    const char quote = text_[p++];
    const size_t close = text_.find(quote, p);
    if (close == std::string_view::npos) return false;
    value.assign(text_.substr(p, close - p));
    pos_ = close + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsVersion(const std::string& v) {
  // Three characters force at least one digit after the dot: "1." is refused, "1.10" passes.
  if (v.size() < 3 || v[0] != '1' || v[1] != '.') return false;
  for (size_t i = 2; i < v.size(); ++i) {
    if (!IsDigit(v[i])) return false;
  }
  return true;
}

bool IsEncName(const std::string& v) {
  if (v.empty() || !IsAsciiLetter(v[0])) return false;
  for (char c : v) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

bool ParseDeclarationData(std::string_view data, std::string* encoding) {
  DeclarationScanner scan(data);
  std::string value;
  scan.SkipSpace();
  if (!scan.Attribute("version", value) || !IsVersion(value)) return false;
  // Cleared only once the version has passed, so a bad version leaves the caller's string as it
  // was.
  if (encoding != nullptr) encoding->clear();
  // White space must separate attributes. In version="1.0"encoding="UTF-8" spaced is false, both
  // blocks are skipped and AtEnd() refuses the rest. Without an encoding, the same space serves
  // standalone.
  bool spaced = scan.SkipSpace();
  if (spaced && scan.Attribute("encoding", value)) {
    if (!IsEncName(value)) return false;
    if (encoding != nullptr) *encoding = value;
    spaced = scan.SkipSpace();
  }
  if (spaced && scan.Attribute("standalone", value)) {
    if (value != "yes" && value != "no") return false;
    scan.SkipSpace();
  }
  return scan.AtEnd();
}

bool ExtractDeclaration(const char* bytes, size_t size, std::string& data, ByteOrderMark& bom) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  size_t pos = 0;
  size_t unit = 1;
  bool bigEndian = false;
  bom = ByteOrderMark::kNone;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    bom = ByteOrderMark::kUtf8;
    pos = 3;
  } else if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    bom = ByteOrderMark::kUtf16;
    unit = 2;
    bigEndian = b[0] == 0xFE;
    pos = 2;
  } else if (size >= 2 && b[0] == '<' && b[1] == 0) {
    // With no mark, the zero byte beside '<' tells the order: 3C 00 is little-endian, 00 3C
    // big-endian.
    unit = 2;
  } else if (size >= 2 && b[0] == 0 && b[1] == '<') {
    unit = 2;
    bigEndian = true;
  }
  // The declaration is ASCII by its grammar: read it unit by unit.
  std::string text;
  // An odd last byte of two-byte text is never read, and text without "?>" in its first 1024
  // characters is refused below.
  for (; pos + unit <= size && text.size() < 1024; pos += unit) {
    uint32_t c = b[pos];
    if (unit == 2) c = bigEndian ? (uint32_t{b[pos]} << 8) | b[pos + 1] : (uint32_t{b[pos + 1]} << 8) | b[pos];
    if (c == 0 || c > 0x7F) return false;
    text.push_back(static_cast<char>(c));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "?>") == 0) break;
  }
  if (text.size() < 8 || text.compare(0, 5, "<?xml") != 0 || !IsSpace(text[5]) ||
      text.compare(text.size() - 2, 2, "?>") != 0) {
    return false;
  }
  // For "<?xml ?>", the shortest text accepted, first moves from 5 to 6 and meets last: data is
  // empty and the result still true.
  size_t first = 5;
  size_t last = text.size() - 2;
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  data = text.substr(first, last - first);
  return true;
}

bool IsUnreadableEncoding(std::string_view name) {
  for (const std::string_view family :
       {"UTF-32", "UTF32", "UCS-4", "UCS4", "ISO-10646-UCS-4", "UTF-7", "UTF7"}) {
    // Keeps name[i] in range below. Only the family's length is compared, so "utf-32le" matches
    // "UTF-32".
    if (name.size() < family.size()) continue;
    bool same = true;
    for (size_t i = 0; i < family.size() && same; ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == family[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace tvx::engine::detail
