// INI files read by the project's own reader: the file is parsed once into
// the document, and every read looks at the parsed text.
#include "platform/files.h"
#include "platform/ini_profile.h"

namespace tvx::platform {

bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept {
  return RemakeIniDocument(doc, [path](IniDocument& fresh) {
    std::string bytes;
    if (ReadWholeFile(path, bytes) != 0) return false;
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
