#include "logger/log_line.h"

#include <ctime>
#include <initializer_list>

namespace tvx::logger {
namespace {

class LineWriter {
 public:
  LineWriter(char* out, size_t capacity) noexcept : out_(out), capacity_(capacity) {}
  bool ok() const noexcept { return ok_; }
  size_t size() const noexcept { return used_; }

  void Byte(char c) noexcept {
    if (used_ >= capacity_) {
      ok_ = false;
      return;
    }
    out_[used_++] = c;
  }
  void Ascii(const char* s) noexcept {
    for (; s && *s; ++s) Byte(*s);
  }
  void Decimal(uint64_t v, int minDigits = 1) noexcept {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    for (; n < minDigits; ++n) digits[n] = '0';
    while (n) Byte(digits[--n]);
  }
  void Hex(uint32_t v, int digits) noexcept {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Byte("0123456789ABCDEF"[(v >> shift) & 0xF]);
  }
  void CodePoint(uint32_t cp) noexcept {
    if (cp < 0x80) {
      Byte(static_cast<char>(cp));
    } else if (cp < 0x800) {
      Byte(static_cast<char>(0xC0 | (cp >> 6)));
      Byte(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      Byte(static_cast<char>(0xE0 | (cp >> 12)));
      Byte(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      Byte(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      Byte(static_cast<char>(0xF0 | (cp >> 18)));
      Byte(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      Byte(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      Byte(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  // A separator is written as it stands (UTF-16 to UTF-8).
  void Raw(const char16_t* s) noexcept {
    for (; *s; ++s) CodePoint(*s >= 0xD800 && *s <= 0xDFFF ? 0xFFFD : *s);
  }

 private:
  char* out_;
  size_t capacity_;
  size_t used_ = 0;
  bool ok_ = true;
};

// Which characters a text field may hold as they are: printable ASCII other
// than backslash and the units of the separators in use.
struct PlainSet {
  bool plain[128];
  PlainSet(const char16_t* fieldSep, const char16_t* recordSep) noexcept {
    for (int c = 0; c < 128; ++c) plain[c] = c >= 0x20 && c < 0x7F && c != '\\';
    for (const char16_t* s : {fieldSep, recordSep})
      for (; *s; ++s)
        if (*s < 128) plain[*s] = false;
    extraFirst = fieldSep;
    extraSecond = recordSep;
  }
  bool IsSeparatorUnit(char16_t c) const noexcept {
    for (const char16_t* s : {extraFirst, extraSecond})
      for (; *s; ++s)
        if (*s == c) return true;
    return false;
  }
  const char16_t* extraFirst;
  const char16_t* extraSecond;
};

// Escapes backslash, C0 and C1 controls, DEL, the Unicode line and paragraph
// separators, unpaired surrogates and any unit of the separators in use.
void EscapedText(LineWriter& w, const char16_t* text, const PlainSet& set) noexcept {
  if (!text) return;
  for (const char16_t* p = text; *p; ++p) {
    char16_t c = *p;
    if (c < 128 && set.plain[c]) {
      w.Byte(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      w.CodePoint(0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (p[1] - 0xDC00));
      ++p;
      continue;
    }
    switch (c) {
      case u'\\': w.Ascii("\\\\"); continue;
      case u'\n': w.Ascii("\\n"); continue;
      case u'\r': w.Ascii("\\r"); continue;
      case u'\t': w.Ascii("\\t"); continue;
      default: break;
    }
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (control || surrogate || set.IsSeparatorUnit(c)) {
      w.Ascii("\\u");
      w.Hex(c, 4);
    } else {
      w.CodePoint(c);
    }
  }
}

void EscapedAscii(LineWriter& w, const char* text, const PlainSet& set) noexcept {
  char16_t unit[2] = {0, 0};
  for (; text && *text; ++text) {
    auto b = static_cast<unsigned char>(*text);
    if (b >= 0x80) {  // source names are ASCII; anything else is shown as a byte
      w.Ascii("\\x");
      w.Hex(b, 2);
      continue;
    }
    unit[0] = b;
    EscapedText(w, unit, set);
  }
}

void Timestamp(LineWriter& w, int64_t ms) noexcept {
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm t {};
  gmtime_r(&seconds, &t);
  w.Decimal(static_cast<uint64_t>(t.tm_year + 1900), 4);
  w.Byte('-');
  w.Decimal(static_cast<uint64_t>(t.tm_mon + 1), 2);
  w.Byte('-');
  w.Decimal(static_cast<uint64_t>(t.tm_mday), 2);
  w.Byte('T');
  w.Decimal(static_cast<uint64_t>(t.tm_hour), 2);
  w.Byte(':');
  w.Decimal(static_cast<uint64_t>(t.tm_min), 2);
  w.Byte(':');
  w.Decimal(static_cast<uint64_t>(t.tm_sec), 2);
  w.Byte('.');
  w.Decimal(static_cast<uint64_t>(ms % 1000), 3);
  w.Byte('Z');
}

}  // namespace

const char* LevelName(uint16_t level) noexcept {
  switch (level) {
    case 101: return "ERROR";
    case 100: return "WARNING";
    case 105: return "INFO";
    default: return nullptr;
  }
}

size_t BuildLogLine(const LineFields& f, char* out, size_t capacity) noexcept {
  const char16_t* fieldSep = f.fieldSep && *f.fieldSep ? f.fieldSep : u"\t";
  const char16_t* recordSep = f.recordSep && *f.recordSep ? f.recordSep : u"\n";
  LineWriter w(out, capacity);
  auto sep = [&] { w.Raw(fieldSep); };
  const PlainSet set(fieldSep, recordSep);
  auto text = [&](const char16_t* s) { EscapedText(w, s, set); };

  Timestamp(w, f.timeMs);
  sep();
  w.Decimal(f.pid);
  sep();
  w.Decimal(f.tid);
  sep();
  text(f.appId);
  sep();
  text(f.component);
  sep();
  text(f.module);
  sep();
  EscapedAscii(w, f.file, set);
  w.Byte(':');
  w.Decimal(f.line);
  sep();
  if (const char* name = LevelName(f.level)) w.Ascii(name);
  else w.Decimal(f.level);
  sep();
  w.Ascii("0x");
  w.Hex(static_cast<uint32_t>(f.code), 8);
  sep();
  text(f.message);
  w.Raw(recordSep);
  return w.ok() ? w.size() : 0;
}

}  // namespace tvx::logger
