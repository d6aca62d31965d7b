// Reading inputs and writing outputs. "-" stands for standard input or
// output. Files are written as the library's Save writes them: a temporary
// file renamed over the target, or through the target where only that keeps
// its owner and links, so that no partial output file is ever left; a target
// named through a symbolic link is the file the link points to, and the
// link stays; a device or FIFO is written to directly.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// Fails with kExitBadInput when the file cannot be read.
zyrkaltarvex::Bytes ReadInput(const std::string& path);
// Fails with kExitFailed when the output cannot be written.
void WriteOutput(const std::string& path, const zyrkaltarvex::Bytes& data);
void WriteOutput(const std::string& path, const std::string& text);

}  // namespace tarvex_tool
