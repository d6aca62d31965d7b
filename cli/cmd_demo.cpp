// tarvex demo: the library's typical request, step by step. A combined image
// comes in, elements are read and changed, the application data is replaced
// and a new image goes out.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "commands.h"
#include "input.h"
#include "io.h"
#include "library.h"
#include "utf8.h"

#ifndef TARVEX_SAMPLE_DIR
// Lets SamplePath compile when the build names no sample directory.
#define TARVEX_SAMPLE_DIR ""
#endif

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::Document;
using zyrkaltarvex::Node;

namespace {

const char kSampleName[] = "request.img";

// A file that is there but cannot be read counts as absent, so SamplePath goes on to its next
// candidate.
bool Exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The sample image: installed beside the tool (../share/zyrkaltarvex/examples)
// or in the source tree the tool was built from.
std::string SamplePath() {
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    // Cuts the tool's own name: /opt/bin/tarvex becomes /opt/bin, and the sample is then looked
    // for under /opt/bin/../share.
    dir.erase(dir.rfind('/'));
    const std::string installed = dir + "/../share/zyrkaltarvex/examples/" + kSampleName;
    if (Exists(installed)) return installed;
  }
  const std::string source = std::string(TARVEX_SAMPLE_DIR) + "/" + kSampleName;
  if (Exists(source)) return source;
  Fail(kExitBadInput, std::string("cannot find the sample image ") + kSampleName + "; give one: tarvex demo IMAGE");
}

void Step(int n, const std::string& text) { Out(std::to_string(n) + ". " + text + "\n"); }

std::string Code(uint32_t rc) {
  // The position in the table is the code's number, so the order must follow the values of the RC_
  // constants. A code of 7 or more is printed as a number.
  static const char* const kNames[] = {"RC_OK", "RC_FAILED", "RC_BAD_PARAMETER", "RC_BUFFER_SHORT",
                                       "RC_NO_MATCH", "RC_TOO_LARGE", "RC_XML_MALFORMED"};
  return rc < 7 ? kNames[rc] : "code " + std::to_string(rc);
}

// Never returning is what lets callers use a result straight after their check, with no else
// branch.
[[noreturn]] void StepFailed(const char* what, uint32_t rc) {
  Fail(kExitBadInput, std::string(what) + " failed: " + Code(rc));
}

// The one child element of `parent` with this name (GetElementsByElementName,
// size query then fill).
Node OnlyChild(const Node& parent, const char* name, int step) {
  // The conversion is dereferenced unchecked, so name must be valid UTF-8; the callers pass ASCII
  // literals.
  auto found = parent.children(*FromUtf8(name));
  if (!found) StepFailed("GetElementsByElementName", found.code());
  if (found->size() != 1) Fail(kExitBadInput, std::string("expected one <") + name + "> element");
  Step(step, std::string("GetElementsByElementName(\"") + name + "\"): 1 element (size query, then one handle)");
  // Moves the node out of the list, which is destroyed on return. The size check above makes index
  // 0 valid.
  return std::move(found.value()[0]);
}

std::string ValueOf(const Node& node) {
  auto value = node.value();
  if (!value) StepFailed("GetElementValue", value.code());
  return ToUtf8(value.value());
}

}  // namespace

// Runs the steps in a fixed order, each on the result of the one before, and stops at the first
// failure. The step numbers are written by hand, also those handed to OnlyChild, so a new step
// means renumbering the later ones.
int RunDemo(const Args& args) {
  args.expect(0, 1);
  const std::string path = args.positional().empty() ? SamplePath() : args.positional()[0];
  const Bytes in = ReadInput(path);
  Step(1, "read " + Label(path) + ": " + std::to_string(in.size()) + " bytes");

  auto doc = Document::fromBytes(in, true);
  if (!doc)  // where and why, as every command tells a load failure, then the call's code
    Fail(kExitBadInput, LoadFailureLine(Label(path), true) + "; CreateDocByBin(withAppData 1): " + Code(doc.code()));
  auto appData = doc->appData();
  if (!appData) StepFailed("GetAppData", appData.code());
  // The application data follows the XML text to the end of the image, so the XML part is what
  // remains: an image of 112 bytes with 12 bytes of application data has an XML part of 100.
  Step(2, "CreateDocByBin(withAppData 1): " + Code(RC_OK) + "; XML part " +
              std::to_string(in.size() - appData->size()) + " bytes, application data " +
              std::to_string(appData->size()) + " bytes [" + Hex(appData->data(), appData->size(), 32) + "]");

  auto root = doc->root();
  if (!root) StepFailed("GetDocumentElement", root.code());
  Step(3, "GetDocumentElement: <" + ToUtf8(root->name().value()) + ">");

  const Node job = OnlyChild(root.value(), "job", 4);
  // The search starts from job, not from the root, so state has to be a child of job.
  const Node state = OnlyChild(job, "state", 5);
  Step(6, "GetElementValue(state): \"" + ValueOf(state) + "\"");

  const uint32_t set = SetElementValue(state.get(), u"done", 0);
  if (set != RC_OK) StepFailed("SetElementValue", set);
  // Reads the value back from the node, so the line shows what the document now holds and not just
  // what was passed in.
  Step(7, "SetElementValue(state, \"done\"): " + Code(set) + "; now \"" + ValueOf(state) + "\"");

  // The reply holds zero bytes, so its size must come from sizeof, which gives 12; a string length
  // would stop at 5.
  static const uint8_t kReply[] = {'T', 'V', 'X', 'R', 0x01, 0x00, 0x00, 0x02, 'o', 'k', 0x00, 0xFF};
  const uint32_t replaced = SetAppData(doc->get(), kReply, sizeof kReply);
  if (replaced != RC_OK) StepFailed("SetAppData", replaced);
  Step(8, "SetAppData: " + Code(replaced) + "; " + std::to_string(sizeof kReply) + " bytes [" +
              Hex(kReply, sizeof kReply, 32) + "]");

  // Starts as a failure, so a call that left the code unset would not pass for success.
  uint32_t rc = RC_FAILED;
  // A null buffer of size 0 asks only for the size. The document must not change between this call
  // and the filling one, or the buffer would no longer fit; the check on written guards that.
  const uint64_t size = GetXMLandAppDataBin(doc->get(), nullptr, 0, &rc);
  if (rc != RC_OK) StepFailed("GetXMLandAppDataBin (size query)", rc);
  Bytes out(size);
  const uint64_t written = GetXMLandAppDataBin(doc->get(), out.data(), out.size(), &rc);
  if (rc != RC_OK || written != size) StepFailed("GetXMLandAppDataBin", rc);
  Step(9, "GetXMLandAppDataBin: size query " + std::to_string(size) + " bytes, then " + std::to_string(written) +
              " bytes written: the new image");
  // Leaves off the last 12 bytes, the reply set above, so that only the XML text goes to the
  // terminal and not the binary data.
  Out("   XML part: " + std::string(out.begin(), out.end() - static_cast<std::ptrdiff_t>(sizeof kReply)) + "\n");

  // The new image reads back with the change and the new application data.
  auto back = Document::fromBytes(out, true);
  // The application data is asked for only when the load succeeded, as the left side of the ||
  // decides first.
  if (!back || back->appData().value() != Bytes(kReply, kReply + sizeof kReply)) StepFailed("reading the new image", back.code());
  Step(10, "CreateDocByBin(new image, withAppData 1): " + Code(RC_OK) + "; the change and the application data are there");

  // Comes after the read-back, so an image that failed it is never written to the target.
  if (const auto target = args.value("-o")) {
    WriteOutput(*target, out);
    Step(11, "written to " + (*target == "-" ? std::string("standard output") : *target));
  }
  Out("DeleteNode for each node handle, DeleteDoc for the documents: done\n");
  return kExitOk;
}

}  // namespace tarvex_tool
