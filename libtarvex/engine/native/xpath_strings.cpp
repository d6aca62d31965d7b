/*
 * Splits UTF-8 text at its lead bytes, so that lengths, positions and replacements count code
 * points, not bytes. Substring and Translate take a sequence cut short by the end of the text as
 * one character of the bytes left.
 */
#include "libtarvex/engine/native/xpath_strings.h"

#include <unordered_map>
#include <vector>

#include "libtarvex/engine/native/xpath_chars.h"

namespace tvx::engine::native::xpath {
namespace {

// The length of the UTF-8 sequence that starts with byte b.
size_t SequenceLength(unsigned char b) noexcept {
  // A stray continuation byte (0x80 to 0xBF) counts as a sequence of one, so the loops that step
  // by this length still advance.
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = SequenceLength(static_cast<unsigned char>(s[i]));
    if (i + n > s.size()) n = s.size() - i;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

size_t CodePointCount(std::string_view s) noexcept {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Substring(std::string_view s, double first, double end) {
  std::string out;
  double p = 1;
  for (size_t i = 0; i < s.size(); p += 1) {
    size_t n = SequenceLength(static_cast<unsigned char>(s[i]));
    if (i + n > s.size()) n = s.size() - i;
    // "12345" with 2 and 5 gives "234"; a NaN bound fails its comparison, so nothing is kept.
    if (p >= first && p < end) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string NormalizeSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (const char c : s) {
    if (IsBlank(c)) {
      // Written only before the next non-blank, so blanks at either end vanish: " a  b " gives "a
      // b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string Translate(std::string_view s, std::string_view from, std::string_view to) {
  const std::vector<std::string_view> f = Characters(from);
  const std::vector<std::string_view> t = Characters(to);
  // Each character of `from` at its first place.
  std::unordered_map<std::string_view, size_t> place;
  // Runs backward so that the first of several equal characters is stored last and wins.
  for (size_t k = f.size(); k-- > 0;) place[f[k]] = k;
  std::string out;
  for (const std::string_view c : Characters(s)) {
    // A place past the end of `to` drops the character: "abc" with "ab" to "X" gives "Xc".
    const auto found = place.find(c);
    if (found == place.end()) {
      out.append(c);
    } else if (found->second < t.size()) {
      out.append(t[found->second]);
    }
  }
  return out;
}

}  // namespace tvx::engine::native::xpath
