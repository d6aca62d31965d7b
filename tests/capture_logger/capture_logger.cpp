// Capture logger: keeps every record it receives in memory, for tests.
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds its own copies of the text and config, so a record stays readable after the pointers given
// to alWrite are gone.
struct Captured {
  std::string file;
  uint32_t line;
  int32_t code;
  uint16_t level;
  std::u16string message, component, module;
  std::vector<unsigned char> config;
};

// Guards g_records: the exported functions below take it before they touch the deque, so records
// may arrive from several threads.
std::mutex g_mutex;
std::deque<Captured> g_records;

// Null is stored as an empty string, so a reader of the record cannot tell the two apart.
std::u16string Copy(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t alWrite(const char* file, uint32_t line,
                                                       const void* config,
                                                       const char16_t* component,
                                                       const char16_t* module, int32_t code,
                                                       uint16_t level, const char16_t* message) {
  Captured c{file ? file : "", line, code, level, Copy(message), Copy(component), Copy(module),
             {}};
  if (config) {
    const auto* p = static_cast<const unsigned char*>(config);
    // Reads exactly 936 bytes, so a non-null config must point to at least that many. A null one
    // leaves the vector empty, which tvxcap_get hands back as null.
    c.config.assign(p, p + 936);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.push_back(std::move(c));
  return 0;
}

__attribute__((visibility("default"))) uint64_t tvxcap_count(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_records.size();
}

__attribute__((visibility("default"))) int tvxcap_get(uint64_t i, const char** file,
                                                      uint32_t* line, int32_t* code,
                                                      uint16_t* level, const char16_t** message,
                                                      const char16_t** component,
                                                      const char16_t** module,
                                                      const unsigned char** config) {
  // The lock ends with this call, but the pointers handed out lead into the stored record. Later
  // records leave them valid and tvxcap_clear does not, so finish reading before clearing.
  std::lock_guard<std::mutex> lock(g_mutex);
  // Indexes start at 0; at the count or beyond, the outputs are left unwritten.
  if (i >= g_records.size()) return 0;
  const Captured& c = g_records[i];  // deque: stable while not cleared
  *file = c.file.c_str();
  *line = c.line;
  *code = c.code;
  *level = c.level;
  *message = c.message.c_str();
  *component = c.component.c_str();
  *module = c.module.c_str();
  *config = c.config.empty() ? nullptr : c.config.data();
  return 1;
}

__attribute__((visibility("default"))) void tvxcap_clear(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.clear();
}
}
