// A document loaded from a file's bytes: the flat CreateDocByFile (XML text)
// and xpCreateDoc on a path (XML text, else a combined image). The input is
// written to one temporary file per process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "include/zyrkaltarvex.h"

using tvx::fuzz::Check;

namespace {

// Writes each input to a file named after the process id, loads it with CreateDocByFile and saves
// the result to a second path, then opens the same input with xpCreateDoc. Both loads find the
// bytes by name, so WriteInput must succeed before either runs.
std::string TempPath(const char* what) {
  const char* dir = getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/tvx-fuzz-" + what + "-" + std::to_string(getpid()) + ".xml";
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Members are initialised in declaration order, so input must stay ahead of input16, which is
// built from it. The one static instance removes both files at normal process exit.
struct Paths {
  std::string input = TempPath("in");
  std::u16string input16 = Wide(input);
  std::u16string saved16 = Wide(TempPath("out"));
  ~Paths() {
    std::remove(input.c_str());
    std::remove(std::string(saved16.begin(), saved16.end()).c_str());
  }
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed even after a short write, and a failed flush
  // also counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Paths paths;
  if (!WriteInput(paths.input, data, size)) return 0;

  uint32_t code = 99;
  HTVXDOC doc = CreateDocByFile(paths.input16.c_str(), &code);
  // A handle and RC_OK must come together or not at all.
  Check((doc != nullptr) == (code == RC_OK));
  if (doc) {
    PNODE root = GetDocumentElement(doc, &code);
    DeleteNode(root);
    Save(doc, paths.saved16.c_str());
    DeleteDoc(doc);
  }

  HTVXDOC xp = nullptr;
  HXPTRAVERSER rootTraverser = nullptr;
  if (xpCreateDoc(&xp, &rootTraverser, paths.input16.c_str(), nullptr, 0, nullptr) == RC_OK) {
    Check(xp != nullptr && rootTraverser != nullptr);
    XP_NODE_INFO* info = nullptr;
    xpReadNode(rootTraverser, &info);
    uint8_t* buf = nullptr;
    uint64_t bufSize = 0;
    xpSerializeDoc(xp, nullptr, &buf, &bufSize, XP_SERIALIZE_IMAGE);
    xpCloseDoc(xp);
  } else {
    Check(xpGetLastError(nullptr) != XPERR_NONE);
  }
  return 0;
}
