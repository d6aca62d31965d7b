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

  Result Convert(const char** in, size_t* size, std::string& out) noexcept override {
    while (*size > 0) {
      char* src = const_cast<char*>(*in);
      const Result r = Step(&src, size, out);
      *in = src;
      if (r != Result::kDone) return r;
    }
    return Result::kDone;
  }

  Result Finish(std::string& out) noexcept override { return Step(nullptr, nullptr, out); }

 private:
  // One iconv call into the free space of `out` (grown as needed).
  Result Step(char** src, size_t* size, std::string& out) noexcept {
    try {
      const size_t want = (size != nullptr ? *size : 0) * 4 + 16;
      const size_t used = out.size();
      out.resize(used + want);
      char* dst = out.data() + used;
      size_t room = want;
      const size_t r = iconv(cd_, src, size, &dst, &room);
      out.resize(used + (want - room));
      if (r != static_cast<size_t>(-1)) return Result::kDone;
      if (errno == E2BIG) return Result::kDone;  // the caller's loop goes on
      return errno == EINVAL ? Result::kIncomplete : Result::kInvalid;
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
