// The INI reader and the logging configuration built from it, and the
// environment variable's field parser, on the same input: as INI bytes and
// as the variable's UTF-16 value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "logging/logging_settings.h"
#include "platform/ini_profile.h"

using tvx::fuzz::Check;

namespace {

// Feeds the same bytes to two readers of logging configuration. ReadIni parses them as an INI
// file, looks up fixed section and key pairs and fills a LoggerConfig; ReadEnvironment splits
// their UTF-16 decoding into fields and applies them to another. Terminated then scans the
// fixed-size character fields, since one without a NUL would be read past its end as a string.
template <size_t N>
bool Terminated(const char16_t (&field)[N]) {
  for (char16_t c : field)
    if (c == u'\0') return true;
  return false;
}

void ReadIni(std::string_view bytes) {
  tvx::platform::IniDocument ini;
  ini.Parse(bytes);
  const char16_t* const sections[] = {u"logging", u"LOGGING", u"library", u"zyrkalLogger.dll",
                                      u"SOFTWARE/Zyrkal"};
  const char16_t* const keys[] = {u"path", u"level", u"maxsize", u"rotation", u"FieldSep",
                                  u"zyrkalLogger.dll", u"key", u"name"};
  for (const char16_t* section : sections) {
    for (const char16_t* key : keys) {
      ini.Find(section, key, true);
      // Eight units hold the default "dflt" with its terminator, while a longer value has to be
      // cut to seven.
      char16_t out[8];
      const size_t n = tvx::platform::ReadProfileString(&ini, section, key, u"dflt", out, 8);
      Check(n < 8 && out[n] == u'\0');
      tvx::platform::ReadProfileInt(&ini, section, key, -1);
    }
  }
  tvx::log::LoggerConfig config;
  // The defaults go in first, so settings the input does not name still have a value when the
  // fields are checked.
  tvx::log::FillDefaultConfig(config);
  tvx::log::ReadLoggingSettings(&ini, config);
  Check(Terminated(config.path) && Terminated(config.AppId) && Terminated(config.FieldSep) &&
        Terminated(config.RecordSep) && Terminated(config.level));
}

void ReadEnvironment(const std::u16string& value) {
  std::vector<std::u16string> fields;
  tvx::log::SplitEnvironmentFields(value, fields);
  size_t commas = 0;
  for (char16_t c : value) commas += c == u',';
  // Empty fields count too: "a,,b" has two commas and gives three fields, and an empty value gives
  // one.
  Check(fields.size() == commas + 1);
  tvx::log::LoggerConfig config;
  tvx::log::FillDefaultConfig(config);
  tvx::log::ApplyEnvironmentPath(fields, config);
  Check(Terminated(config.path));
  tvx::log::ProcessPassesFilter(fields, u"log_config_fuzz");
  tvx::log::ProcessPassesFilter(fields, u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadIni(std::string_view(reinterpret_cast<const char*>(data), size));
  tvx::fuzz::FuzzInput in(data, size);
  // Rest ends the text at its first NUL, so the environment side may see less of the input than
  // the INI side.
  ReadEnvironment(in.Rest());
  return 0;
}
