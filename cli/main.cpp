// tarvex: a command-line tool over libzyrkaltarvex.
#include <cstdio>
#include <exception>
#include <new>

#include "commands.h"

namespace tarvex_tool {

// A full count from fwrite means only that stdio took the text, perhaps into its buffer. Run
// flushes after the command, and a write that fails late is noticed there.
void Out(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    Fail(kExitFailed, "cannot write standard output");
}

// Shows at most `max` bytes and marks the rest: the bytes 0, 255, 16 with a max of 2 give "00 ff
// ...". Input of exactly `max` bytes gets no mark.
std::string Hex(const uint8_t* data, size_t size, size_t max) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size && i < max; ++i) {
    if (i) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  if (size > max) out += " ...";
  return out;
}

// The one table behind dispatch, the overview and each command's help. It is built on the first
// call and lives until the program ends, so the reference stays valid. In an option's pair, true
// means that a value follows (--xml OUT.xml) and false a bare switch (--indent). The help texts
// are not checked against these lists, so change both together.
const std::vector<Command>& AllCommands() {
  static const std::vector<Command> kCommands = {
      {"info", "info FILE",
       "Tells what FILE is: plain XML or a combined image, the root element, the sizes of the\n"
       "XML part and of the application data (with an FNV-1a hash), and whether it is well formed.",
       {}, RunInfo},
      {"split", "split IMAGE [--xml OUT.xml] [--appdata OUT.bin]",
       "Divides a combined image as the library reads it: the XML part (up to and with the\n"
       "first </cmd>) and the application data behind it, byte for byte.",
       {{"--xml", true}, {"--appdata", true}}, RunSplit},
      {"pack", "pack XML [APPDATA] [-o IMAGE]",
       "Makes a combined image as the library writes it: the XML text as the library\n"
       "serializes it, without its final line break, then the bytes of APPDATA (none when\n"
       "omitted). An image's XML text is UTF-8: XML declared in another encoding is written\n"
       "in UTF-8, its declaration naming utf-8 (with a document type declaration, only\n"
       "UTF-16). Refuses XML whose image would not read back (the root must be a cmd\n"
       "element with content). Writes to standard output without -o.",
       {{"-o", true}}, RunPack},
      {"cat", "cat FILE [--indent]",
       "Prints the XML text of FILE (of its XML part, for an image). --indent puts elements\n"
       "that hold only elements one a line, two spaces deeper, for people to read.",
       {{"--indent", false}}, RunCat},
      {"xpath", "xpath FILE EXPR [--ns \"xmlns:p='uri' ...\"]",
       "Evaluates the XPath 1.0 expression EXPR from the document node and prints the result\n"
       "as xmllint --xpath does: each selected node's XML on a line (an attribute as\n"
       " name=\"value\"), or the number, string or boolean. --ns declares namespace prefixes\n"
       "for EXPR. Exit status 1 when a node set is empty.",
       {{"--ns", true}}, RunXPath},
      {"get", "get FILE XPATH [--ns \"xmlns:p='uri' ...\"]",
       "Prints the value of each selected node, one a line: an element's first text, an\n"
       "attribute's value, the content of a text, comment or processing instruction (or the\n"
       "number, string or boolean the expression gives). Exit status 1 when nothing is\n"
       "selected.",
       {{"--ns", true}}, RunGet},
      {"set", "set FILE XPATH VALUE [--cdata] [--normalize] [--ns DECLS] [-o OUT]",
       "Gives every selected element or attribute the value VALUE: an element's content\n"
       "becomes that text (one CDATA section with --cdata). Writes the changed document to\n"
       "OUT (which may be FILE: it is replaced whole) or to standard output. Plain XML keeps\n"
       "its encoding (UTF-16 its byte order and byte-order mark, UTF-8 its mark) and its\n"
       "layout (white space, LF or CR LF line ends), so that only the value changes;\n"
       "--normalize writes the library's form instead (white-space-only text dropped, CR LF\n"
       "after top-level nodes), which an image always gets. An image keeps its application\n"
       "data, its XML text in UTF-8 (as pack writes it). Exit status 1 when nothing is\n"
       "selected.",
       {{"--cdata", false}, {"--normalize", false}, {"--ns", true}, {"-o", true}}, RunSet},
      {"new", "new ROOT [-o FILE]",
       "Writes a new document: the XML declaration and an empty root element ROOT.",
       {{"-o", true}}, RunNew},
      {"demo", "demo [IMAGE] [-o OUT]",
       "Runs a typical request on the sample image examples/request.img (or IMAGE): the image\n"
       "is read, elements are read and changed, the application data is replaced and a new\n"
       "image is made, printing each step. -o writes the new image.",
       {{"-o", true}}, RunDemo},
  };
  return kCommands;
}

namespace {

void PrintOverview(std::FILE* to) {
  std::fputs("usage: tarvex COMMAND [ARGS]   (tarvex COMMAND --help for more, tarvex --version)\n\n", to);
  // A new table entry appears here by itself, in table order. The exit statuses in the closing
  // text are written by hand and must be kept in step with the kExit constants.
  for (const Command& c : AllCommands()) std::fprintf(to, "  tarvex %s\n", c.synopsis);
  std::fputs("\nA file named - is standard input or output; -- ends the options (before an expression\n"
             "or value that starts with -). Exit status: 0 done, 1 nothing selected,\n"
             "2 usage, 3 bad input, 4 output not written or library failure. Library records go\n"
             "to the log as configured.\n",
             to);
}

// Returns the process's exit status. The general switches are compared before the table is
// searched, so a command named "help" could never be reached.
int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("tarvex: missing command (tarvex --help lists them)\n", stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintOverview(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("tarvex %s (libzyrkaltarvex %s)\n", TARVEX_VERSION, TvxVersion());
    return kExitOk;
  }
  for (const Command& c : AllCommands()) {
    if (name != c.name) continue;
    try {
      // The command gets only what follows its name; with nothing after it the range is empty,
      // since argc is at least 2 here. Args is made inside the try so that a ToolError from
      // reading the options is also reported under the command's name.
      const Args args(std::vector<std::string>(argv + 2, argv + argc), c.options);
      // Help is answered before the command runs, so asking for it reads and writes no files.
      if (args.help()) {
        std::printf("usage: tarvex %s\n\n%s\n", c.synopsis, c.help);
        return kExitOk;
      }
      const int status = c.run(args);
      // Output still in the stdio buffer can fail here, for instance on a full disk. Without this
      // test the command would report success for output that was never written.
      if (std::fflush(stdout) != 0) Fail(kExitFailed, "cannot write standard output");
      return status;
    } catch (const ToolError& e) {
      // Results printed before the error go out first, so that they precede the message when both
      // streams share a terminal. The return value is ignored because a failure is already being
      // reported.
      std::fflush(stdout);
      std::fprintf(stderr, "tarvex %s: %s\n", c.name, e.message.c_str());
      return e.exit;
    }
  }
  std::fprintf(stderr, "tarvex: unknown command '%s' (tarvex --help lists them)\n", name.c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace tarvex_tool

// ToolError is handled in Run, where the command's name is known; this is the last stop for
// standard exceptions, and both handlers fall through to kExitFailed.
int main(int argc, char** argv) {
  try {
    return tarvex_tool::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, and written as a fixed string that needs no
    // formatting when memory has run out.
    std::fputs("tarvex: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvex: %s\n", e.what());
  }
  return tarvex_tool::kExitFailed;
}
