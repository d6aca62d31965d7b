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
  // Copies units from `p` while `plain` says they stand as they are (all
  // ASCII); `p` is left at the first unit that does not.
  void PlainRun(const char16_t*& p, const bool (&plain)[128]) noexcept {
    for (char16_t c = *p; c < 128 && plain[c]; c = *++p) {
      if (used_ >= capacity_) {
        ok_ = false;
        return;
      }
      out_[used_++] = static_cast<char>(c);
    }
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
      w.PlainRun(p, set.plain);
      --p;  // the loop steps past the last unit of the run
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

struct UtcTime {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// The UTC calendar time of `seconds` since 1970 (proleptic Gregorian, as
// gmtime gives it), computed without the C library's time-zone lock.
UtcTime ToUtc(int64_t seconds) noexcept {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to civil date, after H. Hinnant's days_from_civil inverse.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest % 3600 / 60), static_cast<unsigned>(rest % 60)};
}

void Timestamp(LineWriter& w, int64_t ms) noexcept {
  const UtcTime t = ToUtc(ms / 1000);
  w.Decimal(static_cast<uint64_t>(t.year), 4);
  w.Byte('-');
  w.Decimal(t.month, 2);
  w.Byte('-');
  w.Decimal(t.day, 2);
  w.Byte('T');
  w.Decimal(t.hour, 2);
  w.Byte(':');
  w.Decimal(t.minute, 2);
  w.Byte(':');
  w.Decimal(t.second, 2);
  w.Byte('.');
  w.Decimal(static_cast<uint64_t>(ms % 1000), 3);
  w.Byte('Z');
}

// Whether `sep` can stand between fields or records: not empty, and none of
// its units shows up unescaped in a line, so that no field, escaped or not,
// can hold it. Those are ASCII letters and digits (the escapes \n, \uXXXX,
// \xXX, hex codes, level names, the time), '\', '-', ':' and '.' (the time,
// file:line), and surrogates (written as U+FFFD, which text may hold).
bool UsableSeparator(const char16_t* sep) noexcept {
  if (!sep || !*sep) return false;
  for (; *sep; ++sep) {
    const char16_t c = *sep;
    const bool alnum = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (alnum || c == u'\\' || c == u'-' || c == u':' || c == u'.' || (c >= 0xD800 && c <= 0xDFFF))
      return false;
  }
  return true;
}

bool ShareAUnit(const char16_t* a, const char16_t* b) noexcept {
  for (; *a; ++a)
    for (const char16_t* p = b; *p; ++p)
      if (*a == *p) return true;
  return false;
}

}  // namespace

void ChooseSeparators(const char16_t* fieldSep, const char16_t* recordSep,
                      const char16_t*& fieldOut, const char16_t*& recordOut) noexcept {
  fieldOut = UsableSeparator(fieldSep) ? fieldSep : u"\t";
  recordOut = UsableSeparator(recordSep) ? recordSep : u"\n";
  if (ShareAUnit(fieldOut, recordOut)) {
    fieldOut = u"\t";
    recordOut = u"\n";
  }
}

const char* LevelName(uint16_t level) noexcept {
  switch (level) {
    case 101: return "ERROR";
    case 100: return "WARNING";
    case 105: return "INFO";
    default: return nullptr;
  }
}

size_t BuildLogLine(const LineFields& f, char* out, size_t capacity) noexcept {
  const char16_t* fieldSep;
  const char16_t* recordSep;
  ChooseSeparators(f.fieldSep, f.recordSep, fieldSep, recordSep);
  LineWriter w(out, capacity);
  auto sep = [&] { w.Raw(fieldSep); };
  static const PlainSet kDefaultSet(u"\t", u"\n");
  const bool defaults = fieldSep[0] == u'\t' && !fieldSep[1] && recordSep[0] == u'\n' && !recordSep[1];
  const PlainSet set = defaults ? kDefaultSet : PlainSet(fieldSep, recordSep);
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
