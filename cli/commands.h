// The subcommands of the tarvex tool. Each returns its exit status or stops
// with a ToolError.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace tarvex_tool {

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "tarvex "
  const char* help;      // what it does, its options
  std::vector<OptionSpec> options;
  int (*run)(const Args& args);
};

const std::vector<Command>& AllCommands();

int RunInfo(const Args& args);
int RunSplit(const Args& args);
int RunPack(const Args& args);
int RunCat(const Args& args);
int RunXPath(const Args& args);
int RunGet(const Args& args);
int RunSet(const Args& args);
int RunNew(const Args& args);
int RunDemo(const Args& args);

// Standard output helpers.
void Out(const std::string& text);
std::string Hex(const uint8_t* data, size_t size, size_t max);

}  // namespace tarvex_tool
