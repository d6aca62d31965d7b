// Code pages of Windows by encoding name. A code page converts whole
// characters without state, so each call stands on its own; a sequence cut
// at the end of the input is reported as incomplete.
#include <windows.h>

#include <cstring>
#include <new>
#include <string_view>

#include "platform/transcoder.h"
#include "platform/utf.h"

namespace tvx::platform {
namespace {

struct CodePageName {
  const char* name;
  UINT codePage;
};

// Names must stand in capitals here, since CodePageOf raises only the letters of the name it is
// given.
constexpr CodePageName kCodePages[] = {
    {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},   {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},   {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},  {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251},
    {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253},  {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},  {"WINDOWS-1258", 1258}, {"CP1252", 1252},
    {"SHIFT_JIS", 932},     {"EUC-JP", 20932},       {"GB2312", 936},        {"GBK", 936},
    {"BIG5", 950},          {"EUC-KR", 949},         {"KOI8-R", 20866},      {"KOI8-U", 21866},
};

// Matches the whole name without regard to ASCII case: "gbk" gives 936, while "ISO8859-2", without
// its first hyphen, gives 0. Open takes 0 as an unknown name.
UINT CodePageOf(const char* encoding) {
  const std::string_view name(encoding);
  for (const CodePageName& c : kCodePages) {
    const std::string_view known(c.name);
    if (known.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char ch = name[i];
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      same = ch == known[i];
    }
    if (same) return c.codePage;
  }
  return 0;
}

class CodePageTranscoder final : public Transcoder {
 public:
  enum class Direction { kToUtf8, kFromUtf8 };

  CodePageTranscoder(UINT codePage, Direction direction) noexcept
      : codePage_(codePage), direction_(direction) {}

  Result Convert(const char** in, size_t* size, std::string& out, bool) noexcept override {
    try {
      return direction_ == Direction::kToUtf8 ? Decode(in, size, out) : Encode(in, size, out);
    } catch (const std::bad_alloc&) {
      return Result::kNoMemory;
    }
  }
  Result Finish(std::string&) noexcept override { return Result::kDone; }
  Library library() const noexcept override { return Library::kCodePage; }

 private:
  // Bytes of the code page to UTF-8, character by character where the whole
  // input does not convert (to find where it stops).
  Result Decode(const char** in, size_t* size, std::string& out) {
    // Whole appends only when everything converted, so after a failure `out` is unchanged and the
    // loop below can start again from the first byte without doubling text. Empty input fails here
    // as well, skips the loop and ends as kDone.
    if (Whole(*in, *size, out)) {
      *in += *size;
      *size = 0;
      return Result::kDone;
    }
    while (*size > 0) {
      size_t n = IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(**in)) ? 2 : 1;
      // With code page 932, the bytes 41 82 give "A" from the first byte; 82 is a lead byte, so n
      // is 2 with one byte left, and *in stays at 82 for the caller to complete.
      if (n > *size) return Result::kIncomplete;
      if (!Whole(*in, n, out)) return Result::kInvalid;
      *in += n;
      *size -= n;
    }
    return Result::kDone;
  }

  bool Whole(const char* bytes, size_t size, std::string& out) {
    // The Windows call takes its length as an int. A longer input is refused here, and Decode then
    // goes through it character by character.
    if (size > 0x7FFFFFFF) return false;
    // The first call only measures. MB_ERR_INVALID_CHARS makes bad bytes fail with 0; without it
    // they would be converted or dropped silently and Decode could not tell where to stop.
    const int units = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size), nullptr, 0);
    if (units <= 0) return false;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                        reinterpret_cast<wchar_t*>(wide.data()), units);
    out += Utf16ToUtf8(wide);
    return true;
  }

  // UTF-8 to the code page, one character at a time: a character the code
  // page lacks stops the conversion.
  Result Encode(const char** in, size_t* size, std::string& out) {
    while (*size > 0) {
      const auto lead = static_cast<uint8_t>(**in);
      // The lead byte alone gives the length: E2 gives 3, F0 gives 4. The bytes after it are not
      // checked here; Utf8ToUtf16 turns malformed ones into U+FFFD, which then has to pass the
      // code page like any other character.
      const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (n > *size) return Result::kIncomplete;
      if (n == 1) {
        out += **in;
      } else {
        const std::u16string wide = Utf8ToUtf16(std::string_view(*in, n));
        char bytes[8];
        BOOL lossy = FALSE;
        // WC_NO_BEST_FIT_CHARS keeps Windows from choosing a similar-looking character, and
        // `lossy` tells when the default character was put in. Without both, a character that the
        // code page lacks would be written as another one and count as converted.
        const int written = WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS,
                                                reinterpret_cast<const wchar_t*>(wide.data()),
                                                static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr, &lossy);
        if (written <= 0 || lossy) return Result::kInvalid;
        out.append(bytes, static_cast<size_t>(written));
      }
      *in += n;
      *size -= n;
    }
    return Result::kDone;
  }

  UINT codePage_;
  Direction direction_;
};

}  // namespace

Transcoder::Pair Transcoder::Open(const char* encoding) noexcept {
  Pair pair;
  if (encoding == nullptr) return pair;
  const UINT codePage = CodePageOf(encoding);
  // A name from the table can still have a code page that this system does not have installed; the
  // caller then gets the same empty pair as for an unknown name.
  if (codePage == 0 || !IsValidCodePage(codePage)) return pair;
  pair.decoder.reset(new (std::nothrow) CodePageTranscoder(codePage, CodePageTranscoder::Direction::kToUtf8));
  pair.encoder.reset(new (std::nothrow) CodePageTranscoder(codePage, CodePageTranscoder::Direction::kFromUtf8));
  // A pair is handed out whole or empty, so that a caller does not meet a decoder without its
  // encoder.
  if (!pair.decoder || !pair.encoder) pair = Pair{};
  return pair;
}

}  // namespace tvx::platform
