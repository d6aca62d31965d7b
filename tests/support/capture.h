// Test access to the capture logger: a stand-in for libzyrkalLogger.so that
// the tests place next to their executables. The log dispatch loads it like
// the real logger; because the test executable links it too, the records it
// keeps stay in memory for the test to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Implemented by the capture logger library.
uint64_t tvxcap_count(void);
// Copies record i; returns 0 when i is out of range.
int tvxcap_get(uint64_t i, const char** file, uint32_t* line, int32_t* code, uint16_t* level,
               const char16_t** message, const char16_t** component, const char16_t** module,
               const unsigned char** config /* 936 bytes */);
void tvxcap_clear(void);
}

namespace tvx::test {

struct Record {
  std::string file;
  uint32_t line = 0;
  int32_t code = 0;
  uint16_t level = 0;
  std::u16string message;
  std::u16string component;
  std::u16string module;
  std::vector<unsigned char> config;
  std::string messageUtf8() const;  // for readable assertion output
};

std::vector<Record> TakeRecords();  // returns and clears the captured records
std::vector<Record> PeekRecords();
void ClearRecords();
// True when some record has exactly this message (and level/code when given).
bool HasRecord(const std::vector<Record>& records, const std::u16string& message);
// Count of records with this message.
size_t CountRecords(const std::vector<Record>& records, const std::u16string& message);
std::string Dump(const std::vector<Record>& records);  // one line a record

std::string Utf8(const std::u16string& s);
std::u16string U16(const std::string& s);

}  // namespace tvx::test
