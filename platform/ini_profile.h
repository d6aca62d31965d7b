// The INI (profile) reader with the rules of GetPrivateProfileStringW and
// GetPrivateProfileIntW: sections and keys compared without regard to ASCII
// case, the first matching section and key win, a missing file, section or
// key gives the default, and a value is cut to the width read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::platform {

class IniDocument {
 public:
  // Parses UTF-8 (with or without a byte-order mark) or UTF-16LE with its
  // mark. Anything is accepted: lines that are neither a section header nor
  // key=value are skipped, malformed bytes become U+FFFD.
  void Parse(std::string_view bytes);
  // The value of `key` in the first section named `section`, or null. With
  // `slashesEqual`, '/' and '\' in section names compare equal (registry
  // key paths).
  const std::u16string* Find(const char16_t* section, const char16_t* key,
                             bool slashesEqual = false) const noexcept;

 private:
  struct Entry {
    std::u16string key, value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

// Reads the file at `path` into `doc`; false (doc empty) when it cannot be read.
bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept;

// The value (or `defaultValue` when `doc` is null or the key is missing),
// cut to capacity - 1 units, into `out`. Answers the units copied.
size_t ReadProfileString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept;
// The value read as GetPrivateProfileIntW does: leading blanks skipped, an
// optional sign, decimal digits up to the first other character (none gives
// 0), wrapped to 32 bits; `defaultValue` when the key is missing.
uint32_t ReadProfileInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        int32_t defaultValue) noexcept;

}  // namespace tvx::platform
