#include <errno.h>
#include <iconv.h>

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

  // In slices, so that the output grows with what is converted rather than
  // by a multiple of the whole input at once.
  Result Convert(const char** in, size_t* size, std::string& out) noexcept override {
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

}  // namespace

std::unique_ptr<Transcoder> Transcoder::Open(const char* encoding, Direction direction) noexcept {
  if (encoding == nullptr || *encoding == 0) return nullptr;
  const iconv_t cd = direction == Direction::kToUtf8 ? iconv_open("UTF-8", encoding)
                                                     : iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  std::unique_ptr<Transcoder> t(new (std::nothrow) IconvTranscoder(cd));
  if (!t) iconv_close(cd);
  return t;
}

}  // namespace tvx::platform
