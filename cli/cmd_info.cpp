// tarvex info: what a file is.
#include <cstdio>

#include "commands.h"
#include "input.h"
#include "io.h"
#include "utf8.h"

namespace tarvex_tool {
namespace {

// 32-bit FNV-1a: the xor comes before the multiplication, and the unsigned product wraps modulo
// 2^32, as the hash needs. The single byte 'a' gives e40c292c.
uint32_t Fnv1a32(const zyrkaltarvex::Bytes& data) {
  uint32_t h = 2166136261u;
  for (uint8_t b : data) h = (h ^ b) * 16777619u;
  return h;
}

// True for empty data as well, so the caller tests for that first. The four bytes are XML's white
// space; form feed does not count.
bool WhiteSpaceOnly(const zyrkaltarvex::Bytes& data) {
  for (uint8_t b : data)
    if (b != ' ' && b != '\t' && b != '\r' && b != '\n') return false;
  return true;
}

}  // namespace

int RunInfo(const Args& args) {
  args.expect(1, 1);
  const std::string& path = args.positional()[0];
  // TryLoad hands back the problem with the input, so the label and size can be printed even for a
  // file that does not load.
  Reading r = TryLoad(Label(path), ReadInput(path));
  const Input& in = r.input;
  Out("file: " + in.label + "\n");
  Out("size: " + std::to_string(in.raw.size()) + " bytes\n");
  if (!in.doc) {
    Out("well-formed: no\n");
    Fail(kExitBadInput, r.problem);
  }
  auto root = in.doc.root();
  const std::string rootName = root ? ToUtf8(root->name().value()) : std::string("(none)");
  Out(std::string("kind: ") + (in.image ? "combined image" : "XML") + "\n");
  Out("root element: " + rootName + "\n");
  Out("xml part: " + std::to_string(in.xmlSize) + " bytes\n");
  if (in.image) {
    // Eight hex digits and the terminator need 9 bytes; %08x keeps leading zeros, so the width is
    // constant.
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", Fnv1a32(in.appData));
    std::string line = "application data: " + std::to_string(in.appData.size()) + " bytes";
    if (!in.appData.empty()) line += std::string(", fnv1a-32 ") + hash;
    if (!in.appData.empty() && WhiteSpaceOnly(in.appData)) line += " (white space only)";
    Out(line + "\n");
  } else {
    Out("application data: none\n");
  }
  Out("well-formed: yes\n");
  return kExitOk;
}

}  // namespace tarvex_tool
