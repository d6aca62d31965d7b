// iconv first, then ICU for the names iconv does not know.
#include <errno.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <new>

#include "platform/transcoder.h"

namespace tvx::platform {
namespace {

class IconvTranscoder final : public Transcoder {
 public:
  explicit IconvTranscoder(iconv_t cd) noexcept : cd_(cd) {}
  ~IconvTranscoder() override { iconv_close(cd_); }
  IconvTranscoder(const IconvTranscoder&) = delete;
  IconvTranscoder& operator=(const IconvTranscoder&) = delete;

  Library library() const noexcept override { return Library::kIconv; }

  // In slices, so that the output grows with what is converted rather than
  // by a multiple of the whole input at once.
  Result Convert(const char** in, size_t* size, std::string& out, bool) noexcept override {
    constexpr size_t kSlice = 64 * 1024;
    while (*size > 0) {
      const size_t slice = *size < kSlice ? *size : kSlice;
      char* src = const_cast<char*>(*in);
      size_t left = slice;
      const Result r = Run(&src, &left, out);
      *in = src;
      *size -= slice - left;
      // A sequence cut by the slice's end goes on in the next slice.
      if (r == Result::kIncomplete && *size > left) continue;
      if (r != Result::kDone) return r;
    }
    return Result::kDone;
  }

  Result Finish(std::string& out) noexcept override { return Run(nullptr, nullptr, out); }

 private:
  // iconv into the free space of `out`, grown while iconv asks for room.
  Result Run(char** src, size_t* left, std::string& out) noexcept {
    try {
      for (;;) {
        const size_t room = (left != nullptr ? *left : 0) * 2 + 64;
        const size_t used = out.size();
        out.resize(used + room);
        char* dst = out.data() + used;
        size_t avail = room;
        const size_t r = iconv(cd_, src, left, &dst, &avail);
        out.resize(used + (room - avail));
        if (r != static_cast<size_t>(-1)) return Result::kDone;
        if (errno == E2BIG) continue;
        return errno == EINVAL ? Result::kIncomplete : Result::kInvalid;
      }
    } catch (const std::bad_alloc&) {
      return Result::kNoMemory;
    }
  }

  iconv_t cd_;
};

struct IcuCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using IcuConverter = std::unique_ptr<UConverter, IcuCloser>;

// An ICU converter of the encoding and one of UTF-8, with UTF-16 between
// them. A character the encoding lacks (either way) stops the conversion;
// the UTF-8 side replaces what is not UTF-8.
class IcuTranscoder final : public Transcoder {
 public:
  IcuTranscoder(IcuConverter encoding, IcuConverter utf8, bool toUtf8) noexcept
      : encoding_(std::move(encoding)), utf8_(std::move(utf8)), toUtf8_(toUtf8) {}

  Library library() const noexcept override { return Library::kIcu; }

  // All of the input in one conversion, into `out` grown while ICU asks
  // for room.
  Result Convert(const char** in, size_t* size, std::string& out, bool last) noexcept override {
    try {
      const char* const end = *in + *size;
      for (;;) {
        const size_t room = static_cast<size_t>(end - *in) * 2 + 64;
        const size_t used = out.size();
        out.resize(used + room);
        char* dst = out.data() + used;
        UErrorCode err = U_ZERO_ERROR;
        UConverter* target = toUtf8_ ? utf8_.get() : encoding_.get();
        UConverter* source = toUtf8_ ? encoding_.get() : utf8_.get();
        ucnv_convertEx(target, source, &dst, dst + room, in, end, pivot_, &pivotSource_, &pivotTarget_,
                       pivot_ + kPivotUnits, false, last, &err);
        out.resize(static_cast<size_t>(dst - out.data()));
        *size = static_cast<size_t>(end - *in);
        if (U_SUCCESS(err)) {
          if (last) pivotSource_ = pivotTarget_ = pivot_;
          return Result::kDone;
        }
        if (err == U_BUFFER_OVERFLOW_ERROR) continue;
        if (err == U_MEMORY_ALLOCATION_ERROR) return Result::kNoMemory;
        return err == U_INVALID_CHAR_FOUND || err == U_ILLEGAL_CHAR_FOUND ? Result::kInvalid
                                                                          : Result::kIncomplete;
      }
    } catch (const std::bad_alloc&) {
      return Result::kNoMemory;
    }
  }

  // Each conversion ends in the initial state already.
  Result Finish(std::string&) noexcept override { return Result::kDone; }

 private:
  static constexpr int kPivotUnits = 1024;
  IcuConverter encoding_;
  IcuConverter utf8_;
  bool toUtf8_;
  UChar pivot_[kPivotUnits];
  UChar* pivotSource_ = pivot_;
  UChar* pivotTarget_ = pivot_;
};

std::unique_ptr<Transcoder> OpenIcu(const char* encoding, bool toUtf8) noexcept {
  UErrorCode err = U_ZERO_ERROR;
  IcuConverter converter(ucnv_open(encoding, &err));
  if (U_FAILURE(err)) return nullptr;
  err = U_ZERO_ERROR;
  if (toUtf8) {
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  if (U_FAILURE(err)) return nullptr;
  err = U_ZERO_ERROR;
  IcuConverter utf8(ucnv_open("UTF-8", &err));
  if (U_FAILURE(err)) return nullptr;
  return std::unique_ptr<Transcoder>(new (std::nothrow) IcuTranscoder(std::move(converter), std::move(utf8), toUtf8));
}

// iconv by the name, else by the name in capitals; null when neither.
std::unique_ptr<Transcoder> OpenIconv(const char* encoding, const std::string& upper, bool toUtf8) noexcept {
  auto open = [toUtf8](const char* name) { return toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8"); };
  iconv_t cd = open(encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = open(upper.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  std::unique_ptr<Transcoder> t(new (std::nothrow) IconvTranscoder(cd));
  if (!t) iconv_close(cd);
  return t;
}

}  // namespace

Transcoder::Pair Transcoder::Open(const char* encoding) noexcept {
  Pair pair;
  if (encoding == nullptr || *encoding == 0) return pair;
  try {
    std::string upper(encoding);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    pair.decoder = OpenIconv(encoding, upper, true);
    pair.encoder = OpenIconv(encoding, upper, false);
    if (pair.decoder && pair.encoder) return pair;
    pair.decoder = OpenIcu(encoding, true);
    pair.encoder = OpenIcu(encoding, false);
    if (pair.decoder && pair.encoder) return pair;
  } catch (...) {
  }
  return Pair{};
}

}  // namespace tvx::platform
