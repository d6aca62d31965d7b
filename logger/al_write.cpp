// Entry point of the default logger.
#include <cstdint>

#include "logging/logger_config.h"

extern "C" __attribute__((visibility("default"))) int32_t alWrite(
    const char*, uint32_t, const tvx::log::LoggerConfig*, const char16_t*, const char16_t*,
    int32_t, uint16_t, const char16_t*) {
  return 0;
}
