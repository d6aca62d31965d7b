/*
 * Reads the records held by the capture logger through its C interface and turns them into owned
 * Record values, which the helpers here search, count and print. Peeking leaves the logger's store
 * as it was, while taking copies the records first and then clears it.
 */
#include "tests/support/capture.h"

#include "platform/utf.h"

namespace tvx::test {

std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

std::string Record::messageUtf8() const { return Utf8(message); }

std::vector<Record> PeekRecords() {
  std::vector<Record> out;
  const uint64_t n = tvxcap_count();
  for (uint64_t i = 0; i < n; ++i) {
    const char* file = nullptr;
    const char16_t *msg = nullptr, *comp = nullptr, *mod = nullptr;
    const unsigned char* cfg = nullptr;
    Record r;
    // A zero return ends the loop early, so the caller gets the records read so far.
    if (!tvxcap_get(i, &file, &r.line, &r.code, &r.level, &msg, &comp, &mod, &cfg)) break;
    // Assigning a null pointer to a string is undefined, so null becomes empty text.
    r.file = file ? file : "";
    r.message = msg ? msg : u"";
    r.component = comp ? comp : u"";
    r.module = mod ? mod : u"";
    // Without a config pointer the vector stays empty; otherwise it holds exactly 936 bytes.
    if (cfg) r.config.assign(cfg, cfg + 936);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Record> TakeRecords() {
  auto out = PeekRecords();
  tvxcap_clear();
  return out;
}

void ClearRecords() { tvxcap_clear(); }

bool HasRecord(const std::vector<Record>& records, const std::u16string& message) {
  return CountRecords(records, message) > 0;
}

size_t CountRecords(const std::vector<Record>& records, const std::u16string& message) {
  size_t n = 0;
  for (const auto& r : records) n += (r.message == message);
  return n;
}

std::string Dump(const std::vector<Record>& records) {
  std::string s;
  for (const auto& r : records) {
    s += r.file + ":" + std::to_string(r.line) + " level=" + std::to_string(r.level) +
         " code=" + std::to_string(r.code) + " " + Utf8(r.message) + "\n";
  }
  return s;
}

}  // namespace tvx::test
