// UTF-8 text as the bytes of another encoding, by the system's converter,
// for inputs of tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

}  // namespace tvx::engine::native::test
