/*
 * Converts text between a named encoding and UTF-8. Opening a name tries the built-in encodings,
 * then the platform's transcoder, then a table of aliases. Decoding and strict encoding append to
 * the caller's string and report how much input they used, so a caller can tell where they
 * stopped. The lenient encoder and the round-trip test are built on the strict one: the first
 * replaces what the encoding lacks with character references, the second checks that text survives
 * unchanged. A system converter's decoder and encoder objects are kept between calls.
 */
#include "libtarvex/engine/native/converter.h"

#include <cstdio>
#include <new>

namespace tvx::engine::native {
namespace {

// A name handled without the platform's transcoder; two names may share a kind, as ASCII and
// US-ASCII do.
struct BuiltIn {
  const char* name;
  Converter::Kind kind;
};
constexpr BuiltIn kBuiltIns[] = {
    {"UTF-8", Converter::Kind::kUtf8},        {"UTF-16LE", Converter::Kind::kUtf16Le},
    {"UTF-16BE", Converter::Kind::kUtf16Be},  {"UTF-16", Converter::Kind::kUtf16},
    {"ISO-8859-1", Converter::Kind::kLatin1}, {"ASCII", Converter::Kind::kAscii},
    {"US-ASCII", Converter::Kind::kAscii},   {"HTML", Converter::Kind::kHtml},
};

// The names libxml2 falls back on when no converter knows the name as
// given (compared in capitals), and the name it then looks up.
struct Fallback {
  const char* name;
  const char* canonical;
};
// A row whose two names are equal still has a use: it retries a name given in other capitals, so
// "iso-8859-2" is looked up once more as "ISO-8859-2".
constexpr Fallback kFallbacks[] = {
    {"UTF-8", "UTF-8"},
    {"UTF8", "UTF-8"},
    {"UTF-16", "UTF-16"},
    {"UTF16", "UTF-16"},
    {"ISO-10646-UCS-2", "ISO-10646-UCS-2"},
    {"UCS-2", "ISO-10646-UCS-2"},
    {"UCS2", "ISO-10646-UCS-2"},
    {"ISO-10646-UCS-4", "ISO-10646-UCS-4"},
    {"UCS-4", "ISO-10646-UCS-4"},
    {"UCS4", "ISO-10646-UCS-4"},
    {"ISO-8859-1", "ISO-8859-1"},
    {"ISO-LATIN-1", "ISO-8859-1"},
    {"ISO LATIN 1", "ISO-8859-1"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-LATIN-2", "ISO-8859-2"},
    {"ISO LATIN 2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-9", "ISO-8859-9"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"SHIFT_JIS", "Shift-JIS"},
    {"EUC-JP", "EUC-JP"},
};

// One code point from valid UTF-8 at `p` (n bytes).
uint32_t CodePoint(const unsigned char* p, size_t n) {
  // Any n other than 1 to 3 is read as four bytes, so n must come from SequenceLength. For E2 82
  // AC the parts are 0x2000, 0x80 and 0x2C, together 0x20AC.
  switch (n) {
    case 1: return p[0];
    case 2: return (uint32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F);
    case 3: return (uint32_t{p[0]} & 0x0F) << 12 | (uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
    default:
      return (uint32_t{p[0]} & 0x07) << 18 | (uint32_t{p[1]} & 0x3F) << 12 |
             (uint32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
  }
}

// The length of the sequence at p[0], no longer than the `left` bytes there.
size_t SequenceLength(const unsigned char* p, size_t left) {
  // The lead byte alone decides: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. The cap on the next
  // line keeps a cut sequence from being read past its end.
  const size_t n = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
  return n < left ? n : left;
}

// Surrogates are written as three bytes like any other value in their range, which is how a lone
// low surrogate gets through DecodeUtf16.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The unit must be below 0x10000, since higher bits are lost. 0x20AC is written AC 20 in
// little-endian order and 20 AC in big-endian.
void AppendUnit(uint32_t unit, bool bigEndian, std::string& out) {
  const char lo = static_cast<char>(unit & 0xFF);
  const char hi = static_cast<char>(unit >> 8);
  out += bigEndian ? hi : lo;
  out += bigEndian ? lo : hi;
}

// libxml2's UTF-16 decoding: an odd final byte and a final high surrogate
// are left undecoded; a high surrogate without its low half is a fault; a
// lone low surrogate passes (the parser refuses the character).
Converter::End DecodeUtf16(const unsigned char* b, size_t size, bool bigEndian, std::string& utf8,
                           size_t& consumed) {
  auto unitAt = [&](size_t i) {
    return bigEndian ? (uint32_t{b[i]} << 8 | b[i + 1]) : (uint32_t{b[i + 1]} << 8 | b[i]);
  };
  // A two-byte unit grows to at most three bytes of UTF-8, and a four-byte pair stays at four, so
  // one and a half times the size is enough.
  utf8.reserve(utf8.size() + size + size / 2);
  size_t i = 0;
  for (; i + 1 < size; i += 2) {
    uint32_t c = unitAt(i);
    if ((c & 0xFC00) == 0xD800) {
      // The low half needs bytes i + 2 and i + 3. Stopping here leaves i on the high surrogate, so
      // the caller can offer it again with more input.
      if (i + 3 >= size) break;
      const uint32_t d = unitAt(i + 2);
      if ((d & 0xFC00) != 0xDC00) {
        // Points at the high surrogate itself; the text before it is already in utf8.
        consumed = i;
        return Converter::End::kInvalid;
      }
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c & 0x3FF) << 10 | (d & 0x3FF));
      i += 2;
    }
    AppendUtf8(c, utf8);
  }
  consumed = i;
  return i == size ? Converter::End::kDone : Converter::End::kTruncated;
}

bool SameName(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); }

}  // namespace

// Folds only a to z, independent of locale; bytes beyond ASCII must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool IsUtf8Name(std::string_view name) noexcept { return SameName(name, "UTF-8") || SameName(name, "UTF8"); }

// Null means an unknown name or an exception such as exhausted memory; the two are not told apart.
std::unique_ptr<Converter> Converter::Open(std::string_view name) noexcept {
  try {
    for (const BuiltIn& b : kBuiltIns) {
      if (SameName(name, b.name)) return std::unique_ptr<Converter>(new Converter(b.kind));
    }
    const std::string n(name);
    platform::Transcoder::Pair system = platform::Transcoder::Open(n.c_str());
    // Both directions are required, so an encoding that can only be read or only be written counts
    // as unknown here.
    if (system.decoder && system.encoder) {
      std::unique_ptr<Converter> c(new Converter(Kind::kSystem));
      c->strict_ = system.encoder->library() == platform::Transcoder::Library::kIcu;
      c->decoder_ = std::move(system.decoder);
      c->encoder_ = std::move(system.encoder);
      return c;
    }
    for (const Fallback& f : kFallbacks) {
      // The exact comparison ends the recursion: "UCS-2" is retried as "ISO-10646-UCS-2", which
      // finds its own row, equals the canonical name and gives null.
      if (SameName(name, f.name)) return name == f.canonical ? nullptr : Open(f.canonical);
    }
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

// A system converter gives 0, so the result cannot be used as a step or divisor without a check.
uint8_t Converter::unitBytes() const noexcept {
  switch (kind_) {
    case Kind::kUtf16Le:
    case Kind::kUtf16Be:
    case Kind::kUtf16: return 2;
    case Kind::kSystem: return 0;
    default: return 1;
  }
}

// Appends to utf8 and sets consumed to the bytes used, except when memory runs out and it throws
// std::bad_alloc. Only a system converter looks at last.
Converter::End Converter::Decode(const char* bytes, size_t size, std::string& utf8, size_t& consumed, bool last) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  switch (kind_) {
    case Kind::kUtf8:
      // The bytes are copied unchecked, so kDone does not mean that they are valid UTF-8.
      utf8.append(bytes, size);
      consumed = size;
      return End::kDone;
    case Kind::kUtf16Le:
    // Plain UTF-16 is read as little-endian, and a leading FF FE is not skipped but decoded as
    // U+FEFF.
    case Kind::kUtf16: return DecodeUtf16(b, size, false, utf8, consumed);
    case Kind::kUtf16Be: return DecodeUtf16(b, size, true, utf8, consumed);
    case Kind::kLatin1:
      utf8.reserve(utf8.size() + size * 2);
      for (size_t i = 0; i < size; ++i) AppendUtf8(b[i], utf8);
      consumed = size;
      return End::kDone;
    case Kind::kHtml:
      consumed = 0;
      return size == 0 ? End::kDone : End::kInvalid;
    case Kind::kAscii:
      // Stops at the first byte beyond ASCII and reports kTruncated, not kInvalid, with consumed
      // at that byte.
      for (consumed = 0; consumed < size && b[consumed] < 0x80; ++consumed) {
      }
      utf8.append(bytes, consumed);
      return consumed == size ? End::kDone : End::kTruncated;
    case Kind::kSystem: {
      const char* in = bytes;
      size_t left = size;
      const platform::Transcoder::Result r = decoder_->Convert(&in, &left, utf8, last);
      consumed = size - left;
      if (r == platform::Transcoder::Result::kNoMemory) throw std::bad_alloc();
      return r == platform::Transcoder::Result::kDone      ? End::kDone
             : r == platform::Transcoder::Result::kInvalid ? End::kInvalid
                                                           : End::kTruncated;
    }
  }
  consumed = 0;
  return End::kInvalid;
}

// Expects valid UTF-8. On false, out holds the encoding of the text before consumed, which Encode
// relies on to carry on from there.
bool Converter::EncodeStrict(std::string_view utf8, std::string& out, size_t& consumed) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  switch (kind_) {
    case Kind::kUtf8:
      out.append(utf8);
      consumed = size;
      return true;
    case Kind::kUtf16Le:
    case Kind::kUtf16:
    case Kind::kUtf16Be: {
      const bool bigEndian = kind_ == Kind::kUtf16Be;
      out.reserve(out.size() + size * 2);
      for (size_t i = 0; i < size;) {
        const size_t n = SequenceLength(p + i, size - i);
        uint32_t c = CodePoint(p + i, n);
        if (c >= 0x10000) {
          // The reverse of the decoder's sum: 0x1F600 leaves 0xF600, which splits into D83D and
          // DE00.
          c -= 0x10000;
          AppendUnit(0xD800 | (c >> 10), bigEndian, out);
          AppendUnit(0xDC00 | (c & 0x3FF), bigEndian, out);
        } else {
          AppendUnit(c, bigEndian, out);
        }
        i += n;
      }
      consumed = size;
      return true;
    }
    case Kind::kLatin1:
    case Kind::kAscii:
    case Kind::kHtml: {
      // Below the limit a code point is its own byte: 0xE9 is written in Latin-1 but stops ASCII
      // and HTML.
      const uint32_t limit = kind_ == Kind::kLatin1 ? 0x100 : 0x80;
      size_t i = 0;
      for (; i < size;) {
        const size_t n = SequenceLength(p + i, size - i);
        const uint32_t c = CodePoint(p + i, n);
        if (c >= limit) break;
        out += static_cast<char>(c);
        i += n;
      }
      consumed = i;
      return i == size;
    }
    case Kind::kSystem: {
      const char* in = utf8.data();
      size_t left = size;
      const platform::Transcoder::Result r = encoder_->Convert(&in, &left, out, true);
      if (r == platform::Transcoder::Result::kNoMemory) throw std::bad_alloc();
      consumed = size - left;
      return r == platform::Transcoder::Result::kDone;
    }
  }
  consumed = 0;
  return false;
}

// Pass start only for the first piece of an output, or a UTF-16 byte order mark lands in the
// middle. For "aéb" in ASCII, the strict pass writes "a", the loop adds "&#233;" and drops the two
// bytes of "é", and the next pass writes "b".
void Converter::Encode(std::string_view utf8, std::string& out, bool start) {
  if (start && kind_ == Kind::kUtf16) out += "\xFF\xFE";
  while (!utf8.empty()) {
    size_t consumed = 0;
    if (EncodeStrict(utf8, out, consumed)) return;
    utf8.remove_prefix(consumed);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = SequenceLength(p, utf8.size());
    // Four bytes yield at most 2097151, so the longest reference takes ten characters and the
    // terminator.
    char reference[16];
    const int length = std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(CodePoint(p, n)));
    size_t ignored = 0;
    EncodeStrict(std::string_view(reference, static_cast<size_t>(length)), out, ignored);
    utf8.remove_prefix(n);
  }
}

// HTML is refused at once because its Decode accepts no bytes.
bool Converter::RoundTrips(std::string_view utf8) {
  if (kind_ == Kind::kHtml) return false;
  std::string encoded;
  size_t consumed = 0;
  const bool whole = EncodeStrict(utf8, encoded, consumed);
  // A stateful encoding shifts back to its initial state, for the next use.
  if (encoder_ && encoder_->Finish(encoded) == platform::Transcoder::Result::kNoMemory) {
    throw std::bad_alloc();
  }
  // Tested only after Finish, so that a failed attempt also leaves the encoder reset.
  if (!whole) return false;
  std::string decoded;
  if (Decode(encoded.data(), encoded.size(), decoded, consumed) != End::kDone) return false;
  // Catches an encoding that accepts a character but reads it back as another.
  return decoded == utf8;
}

}  // namespace tvx::engine::native
