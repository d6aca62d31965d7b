// INI files read by the system's profile functions, GetPrivateProfileStringW
// and GetPrivateProfileIntW: the document only names the file, and every
// read is one call, so the values are those any Windows program reading the
// same file gets (its encoding rules included). A document parsed from text
// is read by the project's own reader.
#include <windows.h>

#include <string>

#include "platform/ini_profile.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

// A read for the system: a document naming a file, and a section and key
// (null ones would ask the functions for lists of names instead).
bool SystemReads(const IniDocument* doc, const char16_t* section, const char16_t* key) noexcept {
  return doc && !doc->File().empty() && section && key;
}

DWORD Units(size_t capacity) noexcept {
  return capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
}

}  // namespace

bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept {
  return RemakeIniDocument(doc, [path](IniDocument& fresh) {
    if (!path || !*path) return false;
    fresh.file_ = path;
    return true;
  });
}

size_t ReadProfileString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept {
  if (!SystemReads(doc, section, key))
    return ReadParsedString(doc, section, key, defaultValue, out, capacity);
  if (!out || capacity == 0) return 0;
  return ::GetPrivateProfileStringW(Wide(section), Wide(key),
                                    Wide(defaultValue ? defaultValue : u""), Wide(out),
                                    Units(capacity), Wide(doc->File().c_str()));
}

uint32_t ReadProfileInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        int32_t defaultValue) noexcept {
  if (!SystemReads(doc, section, key)) return ReadParsedInt(doc, section, key, defaultValue);
  return ::GetPrivateProfileIntW(Wide(section), Wide(key), defaultValue,
                                 Wide(doc->File().c_str()));
}

bool ProfileValueContains(const IniDocument* doc, const char16_t* section, const char16_t* key,
                          char16_t c, size_t width) noexcept {
  if (!SystemReads(doc, section, key)) return ParsedValueContains(doc, section, key, c, width);
  try {
    std::u16string value(width + 1, u'\0');
    const size_t n = ReadProfileString(doc, section, key, u"", value.data(), value.size());
    return value.find(c) < n;
  } catch (...) {
    return true;  // cannot tell: the caller then assumes that it does
  }
}

}  // namespace tvx::platform
