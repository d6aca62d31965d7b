// Command-line plumbing shared by the subcommands: exit statuses, the error
// that ends a command, and option parsing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

enum Exit : int {
  kExitOk = 0,
  kExitNothingSelected = 1,  // xpath, get, set: the expression selected nothing
  kExitUsage = 2,            // bad command line
  kExitBadInput = 3,         // input unreadable, not well-formed, not an image
  kExitFailed = 4,           // output not written, or the library failed
};

// Thrown by a command to stop with one line on standard error.
struct ToolError {
  int exit;
  std::string message;
};
[[noreturn]] void Fail(int exit, std::string message);
// Ends a command that has written its output, with status 0: the operating
// system takes back the loaded document at once, instead of the tool freeing
// it node by node (a tenth of the time of a large document's command).
[[noreturn]] void Finish();

struct OptionSpec {
  std::string name;  // "-o", "--ns", ...
  bool takesValue;
};

// The arguments of one subcommand: options (each at most once) and
// positionals; "-" is a positional (standard input or output), "--" ends the
// options.
class Args {
 public:
  Args(const std::vector<std::string>& argv, const std::vector<OptionSpec>& specs);
  bool help() const noexcept { return help_; }
  bool has(const std::string& name) const { return options_.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
  const std::vector<std::string>& positional() const noexcept { return positional_; }
  // Usage error unless the number of positionals is within [min, max].
  void expect(size_t min, size_t max) const;

 private:
  bool help_ = false;
  std::map<std::string, std::string> options_;
  std::vector<std::string> positional_;
};

// An argument as UTF-16; a usage error names `what` when it is not UTF-8.
zyrkaltarvex::String Arg16(const std::string& text, const char* what);

}  // namespace tarvex_tool
