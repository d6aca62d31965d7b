// Inputs of tests: UTF-8 text as the bytes of another encoding (by the
// system's converter), text repeated.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/transcoder.h"

namespace tvx::engine::native::test {

inline std::string Encoded(const char* encoding, const std::string& utf8) {
  platform::Transcoder::Pair pair = platform::Transcoder::Open(encoding);
  std::string out;
  const char* in = utf8.data();
  size_t size = utf8.size();
  if (!pair.encoder || pair.encoder->Convert(&in, &size, out, true) != platform::Transcoder::Result::kDone) {
    ADD_FAILURE() << "cannot write the test input in " << encoding;
  }
  return out;
}

inline std::string Repeated(std::string_view s, size_t times) {
  std::string r;
  for (size_t i = 0; i < times; ++i) r += s;
  return r;
}

}  // namespace tvx::engine::native::test
