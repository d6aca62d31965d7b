#include "libtarvex/engine/native/decode.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <span>

#include "libtarvex/engine/native/converter.h"

namespace tvx::engine::native {
namespace {

// libxml2's error numbers for the faults found here.
constexpr int kUnsupportedEncodingError = 32;
constexpr int kSpaceRequiredError = 65;
constexpr int kInvalidEncodingError = 81;
constexpr int kConversionFailedError = 6003;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsEncNameChar(char c) {
  return IsLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool SameAscii(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); }

bool IsUtf16Name(std::string_view e) { return SameAscii(e, "UTF-16") || SameAscii(e, "UTF16"); }
// The names the byte-order mark of UTF-16 agrees with.
bool AgreesWithUtf16Mark(std::string_view e) {
  return (e.size() >= 6 && SameAscii(e.substr(0, 6), "UTF-16")) ||
         (e.size() >= 5 && SameAscii(e.substr(0, 5), "UTF16")) || SameAscii(e, "ISO-10646-UCS-2") ||
         SameAscii(e, "UCS-2");
}

// The encoding name of a declaration at the start of `text` and the offset
// just past its closing quote, as libxml2 reads them: false when there is
// no declaration or it is malformed before the name ends (the parser then
// reports it).
bool DeclaredEncoding(std::string_view text, std::string_view& name, size_t& end) {
  if (text.size() < 6 || text.compare(0, 5, "<?xml") != 0 || !IsBlank(text[5])) return false;
  size_t p = 5;
  auto skipBlanks = [&] {
    const size_t start = p;
    while (p < text.size() && IsBlank(text[p])) ++p;
    return p > start;
  };
  // name Eq quote: the position of the value's first character.
  auto attribute = [&](std::string_view attr) -> bool {
    if (text.compare(p, attr.size(), attr) != 0) return false;
    p += attr.size();
    skipBlanks();
    if (p >= text.size() || text[p] != '=') return false;
    ++p;
    skipBlanks();
    return p < text.size() && (text[p] == '"' || text[p] == '\'');
  };
  skipBlanks();
  if (!attribute("version")) return false;
  // libxml2's version number: a digit, '.', digits, then the quote. A
  // version other than 1.x is refused before the encoding is looked at.
  const char versionQuote = text[p++];
  if (p >= text.size() || text[p] != '1') return false;
  if (++p >= text.size() || text[p] != '.') return false;
  for (++p; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
  }
  if (p >= text.size() || text[p] != versionQuote) return false;
  ++p;
  if (!skipBlanks() || !attribute("encoding")) return false;
  const char quote = text[p++];
  const size_t start = p;
  if (p >= text.size() || !IsLetter(text[p])) return false;
  while (p < text.size() && IsEncNameChar(text[p])) ++p;
  if (p >= text.size() || text[p] != quote) return false;
  name = text.substr(start, p - start);
  end = p + 1;
  return true;
}

// Line and column (1-based, in characters) of `offset` in UTF-8 text.
void PositionOf(std::string_view text, size_t offset, int32_t& line, int32_t& column) {
  line = 1;
  column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
}

std::string ShowBytes(const char* at, const char* end) {
  std::string shown;
  char figure[8];
  for (int i = 0; i < 4; ++i) {
    const unsigned v = at + i < end ? static_cast<unsigned char>(at[i]) : 0;
    std::snprintf(figure, sizeof figure, "0x%02X", v);
    if (i > 0) shown += ' ';
    shown += figure;
  }
  return shown;
}

}  // namespace

// Builds one DecodedInput.
class InputDecoder {
 public:
  InputDecoder(const char* bytes, size_t size, DecodedInput& input, DecodeFailure& failure)
      : bytes_(bytes), size_(size), input_(input), failure_(failure) {}

  bool Run() {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_);
    if (size_ >= 4) {
      // libxml2's converters for these, in the order it tries them.
      static constexpr std::string_view kUcs4[] = {"ISO-10646-UCS-4", "UCS-4", "UCS4"};
      static constexpr std::string_view kEbcdic[] = {"EBCDIC", "ebcdic", "EBCDIC-US", "IBM-037"};
      constexpr size_t kUcs4Head = 180, kEbcdicHead = 45;
      if (std::memcmp(b, "\0\0\0<", 4) == 0 || std::memcmp(b, "<\0\0\0", 4) == 0) {
        return FromFourBytes(kUcs4, kUcs4Head, b[0] == 0 ? "USC4 big endian" : "USC4 little endian");
      }
      if (std::memcmp(b, "\0\0<\0", 4) == 0) return FromFourBytes({}, 0, "UCS4 2143");
      if (std::memcmp(b, "\0<\0\0", 4) == 0) return FromFourBytes({}, 0, "UCS4 3412");
      if (std::memcmp(b, "\x4C\x6F\xA7\x94", 4) == 0) return FromFourBytes(kEbcdic, kEbcdicHead, "EBCDIC");
    }
    size_t bom = 0;
    Converter::Kind kind = Converter::Kind::kUtf8;
    bool utf16Mark = false;
    if (size_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      bom = 3;
    } else if (size_ >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
      bom = 2;
      utf16Mark = true;
      kind = b[0] == 0xFF ? Converter::Kind::kUtf16Le : Converter::Kind::kUtf16Be;
    } else if (size_ >= 4 && std::memcmp(b, "<\0?\0", 4) == 0) {
      kind = Converter::Kind::kUtf16Le;
    } else if (size_ >= 4 && std::memcmp(b, "\0<\0?", 4) == 0) {
      kind = Converter::Kind::kUtf16Be;
    }
    const char* body = bytes_ + bom;
    const size_t bodySize = size_ - bom;
    if (kind == Converter::Kind::kUtf8) return FromUtf8(body, bodySize, bom);
    return FromUtf16(body, bodySize, bom, kind, utf16Mark);
  }

 private:
  // UTF-16, and after the first units another encoding when the
  // declaration names one: libxml2 decodes the first 45 units before it
  // reads the declaration and switches to the declared converter for the
  // rest when the name ends within them (later, all is decoded already).
  bool FromUtf16(const char* body, size_t bodySize, size_t bom, Converter::Kind kind, bool utf16Mark) {
    constexpr size_t kFirstUnits = 45;
    std::unique_ptr<Converter> utf16 = Converter::Open(kind == Converter::Kind::kUtf16Le ? "UTF-16LE" : "UTF-16BE");
    if (!utf16) throw std::bad_alloc();
    std::string utf8;
    size_t consumed = 0;
    if (utf16->Decode(body, bodySize, utf8, consumed) == Converter::End::kInvalid) {
      if (consumed < kFirstUnits * 2) return ConversionFailed(body + consumed);
      DeferConversionFault(body + consumed, utf8);
    }
    input_.segments_.push_back({0, bom, DecodedInput::Width::kUtf16, {}});
    Adopt(std::move(utf8));
    std::string_view name;
    size_t end = 0;
    if (!DeclaredEncoding(input_.text(), name, end)) return true;
    input_.declaresEncoding_ = true;
    if (IsUtf8Name(name) || IsUtf16Name(name)) {
      if (utf16Mark && !AgreesWithUtf16Mark(name)) DeferContradiction();
      return true;
    }
    std::unique_ptr<Converter> declared = Converter::Open(name);
    if (!declared) return FailAt(kUnsupportedEncodingError, "Unsupported encoding " + std::string(name), end);
    if (utf16Mark && !AgreesWithUtf16Mark(name)) DeferContradiction();
    // The name ends inside the first characters (past them the parser has
    // decoded the rest already, in UTF-16).
    const size_t headBytes = bodySize < kFirstUnits * 2 ? bodySize : kFirstUnits * 2;
    if (end >= headBytes / 2) return true;
    std::string mixed;
    utf16->Decode(body, headBytes, mixed, consumed);
    const size_t headSize = mixed.size();
    if (declared->kind() == kind) return RefuseCutEnd(end, headSize);
    const size_t restStart = consumed;
    input_.conversionFault_.reset();  // the rest is decoded anew
    if (declared->Decode(body + restStart, bodySize - restStart, mixed, consumed) == Converter::End::kInvalid) {
      DeferConversionFault(body + restStart + consumed, mixed);
    }
    RecountHead(name, bom + restStart);
    input_.segments_.push_back({headSize, bom + restStart, WidthOf(*declared), std::string(name), bom + restStart + consumed});
    Adopt(std::move(mixed));
    return RefuseCutEnd(end, headSize);
  }

  // UCS-4 and EBCDIC, known by the first four bytes: libxml2 decodes the
  // first 45 characters (`headBytes`) with the first converter of
  // `families` there is, then the rest with the one of the declared
  // encoding when its name and quote end before the last of them, else
  // with the same. Without a converter the load fails ("encoding not
  // supported EBCDIC").
  bool FromFourBytes(std::span<const std::string_view> families, size_t headBytes, const char* family) {
    std::unique_ptr<Converter> detected;
    std::string detectedName;
    for (const std::string_view n : families) {
      if ((detected = Converter::Open(n)) != nullptr) {
        detectedName = n;
        break;
      }
    }
    if (!detected) return FailAt(kUnsupportedEncodingError, std::string("encoding not supported ") + family, 0);
    input_.keepsDeclaration_ = false;
    const size_t head = size_ < headBytes ? size_ : headBytes;
    std::string utf8;
    size_t consumed = 0;
    if (detected->Decode(bytes_, head, utf8, consumed, false) == Converter::End::kInvalid) {
      return ConversionFailed(bytes_ + consumed);
    }
    size_t decoded = consumed;
    input_.segments_.push_back({0, 0, WidthOf(*detected), detectedName, decoded});
    std::string_view name;
    size_t end = 0;
    std::string declaredName;
    std::unique_ptr<Converter> declared;
    const size_t headSize = utf8.size();
    size_t headChars = 0;
    for (const char c : utf8) headChars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (DeclaredEncoding(utf8, name, end) && end < headChars && !IsUtf8Name(name) && !IsUtf16Name(name)) {
      declaredName = name;
      declared = Converter::Open(name);
      if (!declared) {
        Adopt(std::move(utf8));
        return FailAt(kUnsupportedEncodingError, "Unsupported encoding " + declaredName, end);
      }
    }
    if (decoded < size_) {
      Converter& rest = declared ? *declared : *detected;
      const size_t restStart = utf8.size();
      if (rest.Decode(bytes_ + decoded, size_ - decoded, utf8, consumed) == Converter::End::kInvalid) {
        DeferConversionFault(bytes_ + decoded + consumed, utf8);
      }
      if (declared) {
        RecountHead(declaredName, decoded);
        input_.segments_.push_back({restStart, decoded, WidthOf(*declared), declaredName, decoded + consumed});
      } else {
        input_.segments_.back().inputEnd = decoded + consumed;
      }
    }
    Adopt(std::move(utf8));
    if (!DeclaredEncoding(input_.text(), name, end)) return true;
    input_.declaresEncoding_ = true;
    if (IsUtf8Name(name) || IsUtf16Name(name)) return true;
    if (!declared && !Converter::Open(name)) {
      return FailAt(kUnsupportedEncodingError, "Unsupported encoding " + std::string(name), end);
    }
    return RefuseCutEnd(end, declared ? headSize : SIZE_MAX);
  }

  // After the switch to the declared encoding libxml2 finds an offset in
  // the first characters as the end of their bytes less what the rest of
  // them encodes to in the declared encoding.
  void RecountHead(std::string_view encoding, uint64_t headEnd) {
    DecodedInput::Segment& head = input_.segments_.front();
    head.width = DecodedInput::Width::kVariable;
    head.encoding = encoding;
    head.inputEnd = headEnd;
  }

  static DecodedInput::Width WidthOf(const Converter& c) {
    if (c.kind() == Converter::Kind::kLatin1 || c.kind() == Converter::Kind::kAscii) return DecodedInput::Width::kOneByte;
    return c.unitBytes() == 2 ? DecodedInput::Width::kUtf16 : DecodedInput::Width::kVariable;
  }

  // UTF-8 up to the end of a declared encoding name, then that encoding.
  bool FromUtf8(const char* body, size_t bodySize, size_t bom) {
    input_.data_ = body;
    input_.size_ = bodySize;
    input_.segments_.push_back({0, bom, DecodedInput::Width::kSame, {}});
    std::string_view name;
    size_t end = 0;
    if (!DeclaredEncoding(input_.text(), name, end)) return true;
    input_.declaresEncoding_ = true;
    if (IsUtf8Name(name)) return true;
    if (bom != 0) DeferContradiction();
    if (IsUtf16Name(name)) {
      return FailAt(kInvalidEncodingError, "Document labelled UTF-16 but has UTF-8 content", end);
    }
    std::unique_ptr<Converter> converter = Converter::Open(name);
    if (!converter) return FailAt(kUnsupportedEncodingError, "Unsupported encoding " + std::string(name), end);
    std::string utf8(body, end);
    // libxml2 converts up to 180 bytes after the name with more to come,
    // then any rest as the end of the input (where an ICU converter drops
    // what it holds when the input ends inside a sequence).
    constexpr size_t kFirstLine = 180;
    const bool system = converter->kind() == Converter::Kind::kSystem;
    const size_t rest = bodySize - end;
    const size_t first = system && rest > kFirstLine ? kFirstLine : rest;
    size_t consumed = 0;
    Converter::End how = converter->Decode(body + end, first, utf8, consumed, !system);
    if (how == Converter::End::kInvalid) return ConversionFailed(body + end + consumed);
    const size_t firstSize = utf8.size();
    size_t decodedEnd = end + consumed;
    if (first < rest) {
      how = converter->Decode(body + decodedEnd, bodySize - decodedEnd, utf8, consumed);
      if (how == Converter::End::kInvalid) DeferConversionFault(body + decodedEnd + consumed, utf8);
      decodedEnd += consumed;
    }
    input_.segments_.push_back({end, bom + end, WidthOf(*converter), std::string(name), bom + decodedEnd});
    Adopt(std::move(utf8));
    return RefuseCutEnd(end, firstSize);
  }

  void Adopt(std::string utf8) {
    std::unique_ptr<char[]> copy(new char[utf8.size() + 1]);
    std::memcpy(copy.get(), utf8.data(), utf8.size());
    copy[utf8.size()] = 0;
    input_.data_ = copy.get();
    input_.size_ = utf8.size();
    input_.converted_ = std::move(copy);
  }

  // A fault of the bytes at `at`, which libxml2 finds when its parse has
  // read the declaration of `utf8` (the text so far) up to GrowPoint.
  void DeferConversionFault(const char* at, const std::string& utf8) {
    input_.conversionFault_ = std::make_unique<DecodeFailure>();
    input_.conversionFault_->message = "input conversion failed due to input error, bytes " + ShowBytes(at, bytes_ + size_);
    input_.conversionFault_->code = kConversionFailedError;
    input_.declarationEnd_ = GrowPoint(utf8);
  }

  // Where libxml2's parse of the declaration stands when it converts the
  // rest of the text: past the encoding name's quote, else past the
  // version's (a fault just there included), else, in a declaration it
  // cannot read, past its "?>".
  static size_t GrowPoint(std::string_view text) {
    std::string_view name;
    size_t end = 0;
    if (DeclaredEncoding(text, name, end)) return end + 1;
    size_t p = text.compare(0, 5, "<?xml") == 0 ? text.find("version", 5) : std::string_view::npos;
    if (p != std::string_view::npos) {
      p = text.find_first_not_of(" \t\r\n", p + 7);
      if (p != std::string_view::npos && text[p] == '=') p = text.find_first_not_of(" \t\r\n", p + 1);
      if (p != std::string_view::npos && (text[p] == '"' || text[p] == '\'')) {
        const size_t close = text.find(text[p], p + 1);
        if (close != std::string_view::npos) return close + 2;
      }
    }
    const size_t close = text.find("?>");
    return close != std::string_view::npos ? close + 2 : text.size();
  }

  bool ConversionFailed(const char* at) {
    failure_ = DecodeFailure{};
    failure_.message = "input conversion failed due to input error, bytes " + ShowBytes(at, bytes_ + size_);
    failure_.code = kConversionFailedError;
    return false;
  }

  // A fault at `offset` of the decoded text.
  bool FailAt(int code, std::string message, size_t offset,
              ParseErrorKind kind = ParseErrorKind::kEncoding) {
    failure_ = DecodeFailure{};
    failure_.message = std::move(message);
    failure_.code = code;
    failure_.kind = kind;
    PositionOf(input_.text(), offset, failure_.line, failure_.column);
    failure_.offset = input_.InputOffset(offset);
    return false;
  }

  void DeferContradiction() {
    auto f = std::make_unique<DecodeFailure>();
    f->message = "The encoding in the declaration contradicts the byte-order mark.";
    f->code = kInvalidEncodingError;
    f->line = 1;
    f->column = 1;
    f->offset = 0;
    input_.afterParse_ = std::move(f);
  }

  // libxml2 wants a blank or "?>" after an encoding name it switches to
  // (the parser checks that), and looks for "?>" in what it has decoded by
  // then: the first characters when the switch follows them (`decoded`
  // bytes of the text). A "?>" cut at their end is the first fault of a
  // declaration that is otherwise sound (version 1.x).
  bool RefuseCutEnd(size_t end, size_t decoded) {
    const std::string_view t = input_.text();
    if (end + 1 != decoded || end >= t.size() || t[end] != '?') return true;
    const size_t version = t.find_first_of("\"'") + 1;
    if (version >= end || t[version] != '1') return true;
    return FailAt(kSpaceRequiredError, "Blank needed here", end, ParseErrorKind::kNotWellFormed);
  }


  const char* bytes_;
  size_t size_;
  DecodedInput& input_;
  DecodeFailure& failure_;
};

uint64_t DecodedInput::InputOffset(uint64_t utf8Offset) const noexcept {
  if (segments_.empty()) return utf8Offset;
  size_t k = segments_.size() - 1;
  while (k > 0 && segments_[k].utf8Start > utf8Offset) --k;
  const Segment& s = segments_[k];
  const uint64_t end = utf8Offset < size_ ? utf8Offset : size_;
  const uint64_t segmentEnd = k + 1 < segments_.size() ? segments_[k + 1].utf8Start : size_;
  const std::string_view part(data_ + s.utf8Start, end > s.utf8Start ? end - s.utf8Start : 0);
  uint64_t units = 0;
  switch (s.width) {
    case Width::kSame: return s.inputStart + part.size();
    case Width::kOneByte:
    case Width::kUtf16:
      for (const char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if ((u & 0xC0) != 0x80) units += (s.width == Width::kUtf16 && u >= 0xF0) ? 2 : 1;
      }
      return s.inputStart + units * (s.width == Width::kUtf16 ? 2 : 1);
    case Width::kVariable:
      // The end of the input less what the text from there encodes to.
      try {
        std::unique_ptr<Converter> c = Converter::Open(s.encoding);
        if (!c) return UINT64_MAX;
        std::string encoded;
        c->Encode(std::string_view(data_ + end, segmentEnd > end ? segmentEnd - end : 0), encoded, false);
        return encoded.size() <= s.inputEnd ? s.inputEnd - encoded.size() : UINT64_MAX;
      } catch (...) {
        return UINT64_MAX;
      }
  }
  return UINT64_MAX;
}

Status DecodeDocument(const char* bytes, size_t size, DecodedInput& input,
                      DecodeFailure& failure) noexcept {
  input = DecodedInput{};
  if (bytes == nullptr && size != 0) return kInvalidArg;
  try {
    InputDecoder decoder(bytes != nullptr ? bytes : "", size, input, failure);
    if (decoder.Run()) return kOk;
    input = DecodedInput{};
    return kFalse;
  } catch (...) {
    input = DecodedInput{};
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
