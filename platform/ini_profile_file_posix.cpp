// INI files read by the project's own reader: the file is parsed once into
// the document, and every read looks at the parsed text. Only a regular file
// of at most 1 MiB is read (opened without waiting); a FIFO, a device or a
// larger file counts as no file, so a planted one cannot hang or flood a
// record's configuration.
#include "platform/files.h"
#include "platform/ini_profile.h"

namespace tvx::platform {

bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept {
  return RemakeIniDocument(doc, [path](IniDocument& fresh) {
    std::string bytes;
    if (ReadWholeFile(path, bytes, kMaxConfigFileBytes, /*regularOnly*/ true) != 0) return false;
    fresh.Parse(bytes);
    return true;
  });
}

size_t ReadProfileString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept {
  return ReadParsedString(doc, section, key, defaultValue, out, capacity);
}

uint32_t ReadProfileInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        int32_t defaultValue) noexcept {
  return ReadParsedInt(doc, section, key, defaultValue);
}

bool ProfileValueContains(const IniDocument* doc, const char16_t* section, const char16_t* key,
                          char16_t c, size_t width) noexcept {
  return ParsedValueContains(doc, section, key, c, width);
}

}  // namespace tvx::platform
