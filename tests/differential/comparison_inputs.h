// The inputs of the differential checks: the machine's real XML files
// (found as scripts/conformance.py finds them) and the files of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::differential {

// Regular files (not links) under /usr/share and /etc with an XML suffix
// (.xml .xsl .xslt .svg .xhtml .rng .xsd .ui), smaller than 4 MiB, sorted.
std::vector<std::filesystem::path> RealXmlFiles();
// Every regular file under `folder`, sorted.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace tvx::differential
