// Conversions: %d %i %u %x %X %o %p %s %c %%, with the flags - 0 # + space,
// a width and a precision (digits or *), and the length modifiers h hh l ll
// I64 I32 z j t (ll, I64, z, j and t print 64 bits; everything else prints the
// low 32 bits, as the Windows formatter does for int and long).
#include "logging/log_format.h"

namespace tvx::log {
namespace {

constexpr char16_t kNull[] = u"(null)";

// Bounded writer over the caller's buffer. limit_ is one less than the capacity, so the NUL
// written by Finish has a place even when the text fills the rest: with capacity 4, three calls of
// Put succeed and the fourth answers false. A capacity of 0 would wrap limit_ around, which is why
// FormatLogMessage turns it away before building an Output.
class Output {
 public:
  Output(char16_t* out, size_t capacity) noexcept : out_(out), limit_(capacity - 1) {}
  bool Put(char16_t c) noexcept {
    if (used_ >= limit_) return false;
    out_[used_++] = c;
    return true;
  }
  bool Repeat(char16_t c, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i)
      if (!Put(c)) return false;
    return true;
  }
  size_t Finish() noexcept {
    out_[used_] = 0;
    return used_;
  }

 private:
  char16_t* out_;
  size_t limit_;
  size_t used_ = 0;
};

struct Spec {
  bool left = false, zero = false, alt = false, plus = false, space = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  bool wide64 = false;
};

// Hands out the arguments strictly in order, to '*' counts and conversions alike: "%*d" takes the
// width first and the number second. Null means the list is used up, and the callers turn that
// into a failed format.
class ArgReader {
 public:
  ArgReader(const LogArg* args, uint32_t count) noexcept : args_(args), count_(count) {}
  const LogArg* Next() noexcept { return next_ < count_ ? &args_[next_++] : nullptr; }

 private:
  const LogArg* args_;
  uint32_t count_;
  uint32_t next_ = 0;
};

// Pads `body` (with an optional sign/prefix) to the conversion's width.
bool EmitField(Output& o, const Spec& s, const char16_t* prefix, size_t prefixLen,
               const char16_t* body, size_t bodyLen, size_t zerosBeforeBody) noexcept {
  size_t len = prefixLen + zerosBeforeBody + bodyLen;
  size_t pad = s.width > len ? s.width - len : 0;
  // Space padding goes before the sign or prefix, zero padding after it: -42 in width 8 becomes
  // five spaces and "-42", or "-0000042" with the zero flag. With the left flag the zero flag has
  // no effect and the spaces come last.
  if (!s.left && !s.zero && !o.Repeat(u' ', pad)) return false;
  for (size_t i = 0; i < prefixLen; ++i)
    if (!o.Put(prefix[i])) return false;
  if (!s.left && s.zero && !o.Repeat(u'0', pad)) return false;
  if (!o.Repeat(u'0', zerosBeforeBody)) return false;
  for (size_t i = 0; i < bodyLen; ++i)
    if (!o.Put(body[i])) return false;
  return !s.left || o.Repeat(u' ', pad);
}

bool EmitInteger(Output& o, Spec s, char16_t conv, uint64_t raw) noexcept {
  bool isSigned = conv == u'd' || conv == u'i';
  bool negative = false;
  uint64_t magnitude;
  if (isSigned) {
    // Without a 64-bit modifier the upper half is dropped before the sign is extended, so the bits
    // 0xFFFFFFFF print as -1 with %d and as 4294967295 with %u.
    int64_t v = s.wide64 ? static_cast<int64_t>(raw)
                         : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(raw)));
    negative = v < 0;
    // Negating as unsigned also covers the smallest int64_t, whose positive counterpart does not
    // fit in int64_t.
    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  } else {
    magnitude = s.wide64 ? raw : static_cast<uint32_t>(raw);
  }
  unsigned base = (conv == u'x' || conv == u'X') ? 16 : conv == u'o' ? 8 : 10;
  const char16_t* digits = conv == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
  // The longest case is a 64-bit value in octal, 22 digits.
  char16_t buf[24];
  size_t n = 0;
  // Digits come out lowest first and are reversed into body below. The value 0 yields none here,
  // so its single '0' is added separately.
  for (uint64_t v = magnitude; v != 0; v /= base) buf[n++] = digits[v % base];
  // A precision of 0 with the value 0 prints no digits, as in C.
  if (magnitude == 0 && !(s.hasPrecision && s.precision == 0)) buf[n++] = u'0';
  char16_t body[24];
  for (size_t i = 0; i < n; ++i) body[i] = buf[n - 1 - i];

  char16_t prefix[2];
  size_t prefixLen = 0;
  if (isSigned) {
    if (negative) prefix[prefixLen++] = u'-';
    else if (s.plus) prefix[prefixLen++] = u'+';
    else if (s.space) prefix[prefixLen++] = u' ';
  } else if (s.alt && magnitude != 0 && base == 16) {
    // The conversion letter doubles as the second prefix unit: 255 gives "0xff" with %#x and
    // "0XFF" with %#X.
    prefix[prefixLen++] = u'0';
    prefix[prefixLen++] = conv;
  }
  size_t zeros = 0;
  if (s.hasPrecision) {
    // Precision is a minimum digit count: %.5d of 42 has n = 2 and gets 3 zeros, "00042". It never
    // cuts digits off.
    if (s.precision > n) zeros = s.precision - n;
    s.zero = false;  // a precision overrides the zero flag, as in C
  }
  // The alternate octal form needs one leading zero unless there is one already: 8 gives "010",
  // while %#.4o of 8 is "0010" from its precision alone. Testing n == 0 first keeps body[0] from
  // being read when no digit was stored.
  if (base == 8 && s.alt && (n == 0 || body[0] != u'0') && zeros == 0) zeros = 1;
  return EmitField(o, s, prefix, prefixLen, body, n, zeros);
}

// Prints 16 uppercase digits whatever the value, so 0x1F becomes 000000000000001F. A precision is
// ignored and a wider field is filled with spaces.
bool EmitPointer(Output& o, Spec s, const void* p) noexcept {
  auto v = reinterpret_cast<uintptr_t>(p);
  char16_t body[16];
  for (int i = 15; i >= 0; --i, v >>= 4) body[i] = u"0123456789ABCDEF"[v & 0xF];
  s.zero = false;
  return EmitField(o, s, nullptr, 0, body, 16, 0);
}

bool EmitString(Output& o, const Spec& s, const LogArg& a) noexcept {
  const char16_t* text;
  if (a.kind == LogArg::Kind::String) text = a.s ? a.s : kNull;
  else if (a.kind == LogArg::Kind::Pointer && a.p == nullptr) text = kNull;
  else return false;  // not a UTF-16 string: refuse rather than read wild memory
  size_t len = 0;
  while (text[len] && (!s.hasPrecision || len < s.precision)) {
    ++len;
    if (len > kMaxMessageUnits && s.width <= kMaxMessageUnits) break;  // cannot fit anyway
  }
  // Text is padded with spaces even under the zero flag: %05s of "ab" gives three spaces and "ab".
  Spec plain = s;
  plain.zero = false;
  return EmitField(o, plain, nullptr, 0, text, len, 0);
}

// Gives the argument's raw 64 bits whatever its kind; the conversion, not the kind, then decides
// on width and sign.
uint64_t Bits(const LogArg& a) noexcept {
  switch (a.kind) {
    case LogArg::Kind::Signed: return static_cast<uint64_t>(a.i);
    case LogArg::Kind::Unsigned: return a.u;
    case LogArg::Kind::Pointer: return reinterpret_cast<uintptr_t>(a.p);
    case LogArg::Kind::String: return reinterpret_cast<uintptr_t>(a.s);
  }
  return 0;
}

// Reads a width or precision: digits, or '*' taking the next argument.
bool ReadCount(const char16_t*& f, ArgReader& args, size_t& value, bool& negativeStar) noexcept {
  negativeStar = false;
  if (*f == u'*') {
    ++f;
    const LogArg* a = args.Next();
    if (!a) return false;
    // A '*' count is read as a 32-bit int. It is negated in 64 bits, so the smallest int32_t works
    // too. An argument of -8 gives value 8 with negativeStar set, which Convert takes as a
    // left-aligned width of 8.
    auto v = static_cast<int32_t>(static_cast<uint32_t>(Bits(*a)));
    negativeStar = v < 0;
    value = negativeStar ? static_cast<size_t>(-static_cast<int64_t>(v)) : static_cast<size_t>(v);
    return true;
  }
  // Having no digits is not an error: a missing width is 0, and "%.d" means a precision of 0.
  value = 0;
  while (*f >= u'0' && *f <= u'9') {
    value = value * 10 + static_cast<size_t>(*f - u'0');
    // Checking after each digit also keeps the multiplication from overflowing on a long run of
    // digits.
    if (value > 100000) return false;  // absurd widths are a malformed format
    ++f;
  }
  return true;
}

// Loops so that doubled modifiers such as hh are used up. h, w, a single l and I32 are skipped
// without effect, leaving the 32-bit default.
void ReadLength(const char16_t*& f, Spec& s) noexcept {
  for (;;) {
    if (*f == u'h' || *f == u'w') {
      ++f;
    } else if (*f == u'l') {
      ++f;
      if (*f == u'l') {
        ++f;
        s.wide64 = true;
      }
    } else if (*f == u'z' || *f == u'j' || *f == u't' || *f == u'L' || *f == u'q') {
      ++f;
      s.wide64 = true;
    } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      f += 3;
      s.wide64 = true;
    } else if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') {
      f += 3;
    } else if (*f == u'I') {
      // Reached only after I64 and I32 failed to match; tested earlier, it would leave their
      // digits to be taken as the conversion.
      ++f;
      s.wide64 = true;  // size_t-sized on x64
    } else {
      return;
    }
  }
}

// Starts with f just after the '%' and, on success, leaves it just after the conversion letter,
// where FormatLogMessage goes on.
bool Convert(const char16_t*& f, Output& o, ArgReader& args) noexcept {
  Spec s;
  // Flags may repeat and come in any order. A leading 0 is taken here, so "%010d" is the zero flag
  // with width 10.
  for (;; ++f) {
    if (*f == u'-') s.left = true;
    else if (*f == u'0') s.zero = true;
    else if (*f == u'#') s.alt = true;
    else if (*f == u'+') s.plus = true;
    else if (*f == u' ') s.space = true;
    else break;
  }
  bool negative = false;
  if (!ReadCount(f, args, s.width, negative)) return false;
  if (negative) s.left = true;
  if (*f == u'.') {
    ++f;
    s.hasPrecision = true;
    if (!ReadCount(f, args, s.precision, negative)) return false;
    // A negative '*' precision counts as no precision at all.
    if (negative) s.hasPrecision = false;
  }
  ReadLength(f, s);
  char16_t conv = *f;
  // A format that ends inside a conversion must fail before f is advanced, or f would step past
  // the NUL.
  if (conv == 0) return false;
  ++f;
  // Handled before an argument is fetched, so "%%" uses none up.
  if (conv == u'%') return o.Put(u'%');
  const LogArg* a = args.Next();
  if (!a) return false;
  switch (conv) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
      return EmitInteger(o, s, conv, Bits(*a));
    case u'p':
      return EmitPointer(o, s, reinterpret_cast<const void*>(static_cast<uintptr_t>(Bits(*a))));
    case u's': case u'S':
      return EmitString(o, s, *a);
    case u'c': case u'C': {
      auto c = static_cast<char16_t>(Bits(*a));
      Spec plain = s;
      plain.zero = false;
      return EmitField(o, plain, nullptr, 0, &c, 1, 0);
    }
    default:
      return false;
  }
}

}  // namespace

// Copies plain units and hands each '%' to Convert, which moves f on. The first failure ends the
// whole message without reaching Finish, so no NUL is written then. Arguments left over are
// ignored.
long FormatLogMessage(char16_t* out, size_t capacity, const char16_t* format,
                      const LogArg* args, uint32_t argCount) noexcept {
  if (!out || capacity == 0 || !format) return -1;
  Output o(out, capacity);
  ArgReader reader(args, argCount);
  for (const char16_t* f = format; *f;) {
    if (*f != u'%') {
      if (!o.Put(*f++)) return -1;
      continue;
    }
    ++f;
    if (!Convert(f, o, reader)) return -1;
  }
  return static_cast<long>(o.Finish());
}

}  // namespace tvx::log
