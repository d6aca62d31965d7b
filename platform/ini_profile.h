// The INI (profile) reads. The project's own reader follows the rules of
// GetPrivateProfileStringW and GetPrivateProfileIntW: sections and keys
// compared without regard to ASCII case, the first matching section and key
// win, a missing file, section or key gives the default, and a value is cut
// to the width read. On Windows a file is read by those functions
// themselves, one call per read.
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
  // The file that every read of this document asks the system's profile
  // functions about (LoadIniFile on Windows), or empty: the document holds
  // the parsed text.
  const std::u16string& File() const noexcept { return file_; }

 private:
  friend bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept;
  struct Entry {
    std::u16string key, value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
  std::u16string file_;
};

// Makes `doc` the INI file at `path`: parsed here, or on Windows named for
// the system's profile functions. False (doc empty) when it cannot be read.
bool LoadIniFile(const char16_t* path, IniDocument& doc) noexcept;

// Empties `doc` and lets `fill` make it anew; false, with `doc` empty, when
// `fill` says so or throws. The common frame of both systems' LoadIniFile.
template <class Fill>
bool RemakeIniDocument(IniDocument& doc, Fill&& fill) noexcept {
  try {
    doc = IniDocument();
    if (fill(doc)) return true;
  } catch (...) {
  }
  doc = IniDocument();
  return false;
}

// The value (or `defaultValue` when `doc` is null or the key is missing),
// cut to capacity - 1 units, into `out`. Answers the units copied.
size_t ReadProfileString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept;
// The value read as GetPrivateProfileIntW does: leading blanks skipped, an
// optional sign, decimal digits up to the first other character (none gives
// 0), wrapped to 32 bits; `defaultValue` when the key is missing.
uint32_t ReadProfileInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        int32_t defaultValue) noexcept;
// True when the value of `key`, as a read of `width` characters gives it,
// holds `c` (false when the key is missing; true when memory runs out and
// it cannot be told).
bool ProfileValueContains(const IniDocument* doc, const char16_t* section, const char16_t* key,
                          char16_t c, size_t width) noexcept;

// The same reads by the project's own reader, over the parsed text of `doc`.
size_t ReadParsedString(const IniDocument* doc, const char16_t* section, const char16_t* key,
                        const char16_t* defaultValue, char16_t* out, size_t capacity) noexcept;
uint32_t ReadParsedInt(const IniDocument* doc, const char16_t* section, const char16_t* key,
                       int32_t defaultValue) noexcept;
bool ParsedValueContains(const IniDocument* doc, const char16_t* section, const char16_t* key,
                         char16_t c, size_t width) noexcept;

}  // namespace tvx::platform
