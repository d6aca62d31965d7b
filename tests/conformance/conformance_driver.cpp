// Loads XML files as a caller does (CreateDocByFile) and tells for each
// whether it loaded, and whether what it saves loads back to the same text:
// the file is saved, the saved file loaded and saved again, and the two
// saves compared byte for byte.
//
//   conformance_driver WORKDIR < paths      one path a line
//
// Prints one line a file: "refused PATH", "loaded PATH", or
// "loaded-<fault> PATH" with fault save, reload, resave or differs.
#include <zyrkaltarvex.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::u16string Wide(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads `from` and saves it to `to`: "" when done, else the failing step.
std::string LoadAndSave(const std::string& from, const std::string& to, const char* loadStep) {
  uint32_t rc = RC_OK;
  HTVXDOC doc = CreateDocByFile(reinterpret_cast<const TVCHAR*>(Wide(from).c_str()), &rc);
  if (doc == nullptr || rc != RC_OK) return loadStep;
  const uint32_t saved = Save(doc, reinterpret_cast<const TVCHAR*>(Wide(to).c_str()));
  DeleteDoc(doc);
  return saved == RC_OK ? "" : std::string(loadStep) == "refused" ? "loaded-save" : "loaded-resave";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: conformance_driver WORKDIR < paths\n";
    return 2;
  }
  const std::string first = std::string(argv[1]) + "/first.xml";
  const std::string second = std::string(argv[1]) + "/second.xml";
  std::string path;
  while (std::getline(std::cin, path)) {
    if (path.empty()) continue;
    std::remove(first.c_str());
    std::remove(second.c_str());
    std::string outcome = LoadAndSave(path, first, "refused");
    if (outcome.empty()) outcome = LoadAndSave(first, second, "loaded-reload");
    if (outcome.empty()) outcome = ReadAll(first) == ReadAll(second) ? "loaded" : "loaded-differs";
    std::cout << outcome << ' ' << path << '\n' << std::flush;
  }
  return 0;
}
