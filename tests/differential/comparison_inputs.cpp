/*
 * Finds the files to compare and reads their bytes. Both searches go through Walk, which descends
 * a folder and lets a predicate choose among its regular files; errors come back as error codes,
 * so a missing folder gives an empty list rather than an exception. ReadFile then loads one path
 * in binary mode, leaving line ends and zero bytes as they are.
 */
#include "tests/differential/comparison_inputs.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

namespace tvx::differential {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 8> kSuffixes = {".xml", ".xsl", ".xslt", ".svg",
                                                       ".xhtml", ".rng", ".xsd", ".ui"};
constexpr uintmax_t kLargestRealFile = 4u << 20;

template <class Keep>
std::vector<fs::path> Walk(const fs::path& top, Keep keep) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
  // An error while stepping ends the walk, and the files found until then are still returned.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code e;
    // is_regular_file follows links, so links must be ruled out first or a linked file would be
    // listed too.
    if (entry.is_symlink(e) || !entry.is_regular_file(e)) continue;
    if (keep(entry)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<fs::path> RealXmlFiles() {
  std::vector<fs::path> all;
  for (const char* top : {"/usr/share", "/etc"}) {
    std::vector<fs::path> found = Walk(top, [](const fs::directory_entry& entry) {
      const std::string name = entry.path().filename().string();
      std::error_code e;
      // When the size cannot be read, file_size returns the largest uintmax_t, which fails the
      // limit and leaves the file out.
      return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                         [&](std::string_view s) { return name.ends_with(s); }) &&
             entry.file_size(e) < kLargestRealFile;
    });
    // Sorted within each folder, with /usr/share ahead of /etc.
    all.insert(all.end(), found.begin(), found.end());
  }
  return all;
}

std::vector<fs::path> FilesUnder(const fs::path& folder) {
  return Walk(folder, [](const fs::directory_entry&) { return true; });
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tvx::differential
