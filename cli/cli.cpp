/*
 * Parses one subcommand's arguments and carries its errors. The Args constructor sorts them into
 * options and positionals against the command's own table and throws on a bad option. It takes any
 * number of positionals, so a command calls expect before it indexes them.
 */
#include "cli.h"

#include <cstdio>
#include <cstdlib>

#include "utf8.h"

namespace tarvex_tool {

void Fail(int exit, std::string message) { throw ToolError{exit, std::move(message)}; }

void Finish() {
  // _Exit flushes no stdio buffers and runs no destructors, so output still buffered would be lost
  // without this flush.
  if (std::fflush(stdout) != 0) Fail(kExitFailed, "cannot write standard output");
  std::_Exit(kExitOk);
}

Args::Args(const std::vector<std::string>& argv, const std::vector<OptionSpec>& specs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      help_ = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (s.name == a) spec = &s;
    if (!spec) Fail(kExitUsage, "unknown option " + a + " (an argument that starts with - goes after --)");
    if (options_.count(a)) Fail(kExitUsage, "option " + a + " given twice");
    if (spec->takesValue) {
      if (i + 1 >= argv.size()) Fail(kExitUsage, "option " + a + " needs a value");
      // The next argument is taken whatever it looks like, so "-o -" stores "-", and "-o --"
      // stores "--" without ending the options.
      options_[a] = argv[++i];
    } else {
      options_[a] = "";
    }
  }
}

std::optional<std::string> Args::value(const std::string& name) const {
  auto it = options_.find(name);
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

void Args::expect(size_t min, size_t max) const {
  if (positional_.size() < min) Fail(kExitUsage, "missing argument (see --help)");
  // With max 1 and three positionals this names positional_[1], the first one too many.
  if (positional_.size() > max) Fail(kExitUsage, "unexpected argument " + positional_[max]);
}

zyrkaltarvex::String Arg16(const std::string& text, const char* what) {
  std::optional<zyrkaltarvex::String> converted = FromUtf8(text);
  if (!converted) Fail(kExitUsage, std::string(what) + " is not valid UTF-8");
  return *converted;
}

}  // namespace tarvex_tool
