// zyrkaltarvex.dll as the loader sees it: the export directory names exactly
// the 48 functions and the extension's, DeleteDoc and xpCloseDoc share one entry point, and the
// import directory names system DLLs only.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// Compared as a whole with the names in the DLL, so a missing export and an extra one both fail. A
// change to the exports must be repeated here; the size of this set is also used as the expected
// count of table entries.
const std::set<std::string> kExports = {
    "CreateDocByFile", "CreateNewDoc", "DeleteDoc", "Save", "CreateDocByBin",
    "GetXMLandAppDataBin", "GetAppData", "SetAppData", "GetDocumentElement", "DeleteNode",
    "CreateElement", "CreateElementWithValue", "GetElementsByElementName",
    "GetAllChildElements", "GetFirstChild", "GetNextSibling", "GetParentNode", "CloneElement",
    "GetElementName", "AppendChild", "RemoveElement", "ReplaceChild", "SetElementValue",
    "GetElementValue", "GetElementText", "GetAttributes", "GetAttributeName",
    "GetAttributeValue", "PutAttributeValue", "RemoveAttribute", "SetAttribute", "SelectNodes",
    "SelectNodesInElement", "NodeHasCData", "xpCreateDoc", "xpSerializeDoc", "xpCloseDoc",
    "xpSetAppData", "xpGetLastError", "xpGetParent", "xpGetChild", "xpGetNextSibling",
    "xpGetAttribute", "xpListGetCount", "xpListGetNext", "xpReadNode", "xpModifyNode",
    "xpXPathSelectNodes",
    // The extension.
    "TvxGetLastFailure",
    "TvxLoadFile",
    "TvxLoadBytes",
    "TvxSaveFile",
    "TvxSerialize",
    "TvxSerializeNode",
    "TvxGetNodeKind",
    "TvxGetTraverserKind",
    "TvxGetNodeName",
    "TvxGetNodeString",
    "TvxGetRelative",
    "TvxEvaluate",
    "TvxFreeResult",
    "TvxGetResultType",
    "TvxGetResultBoolean",
    "TvxGetResultNumber",
    "TvxGetResultString",
    "TvxGetResultNodeCount",
    "TvxGetResultNode",
    "TvxUtf8ToUtf16",
    "TvxUtf16ToUtf8",
    "TvxVersion",
};

// Reads the headers and tables directly from the mapped DLL. SetUp checks the signatures and the
// machine type first, since everything after that depends on the 64-bit header layout.
class LoadedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryW(L"zyrkaltarvex.dll");
    ASSERT_NE(module_, nullptr);
    // The module handle is the address at which the image was mapped, so it serves as the base for
    // all offsets below.
    base_ = reinterpret_cast<const BYTE*>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    nt_ = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base_ + dos->e_lfanew);
    ASSERT_EQ(nt_->Signature, IMAGE_NT_SIGNATURE);
    ASSERT_EQ(nt_->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    ASSERT_TRUE(nt_->FileHeader.Characteristics & IMAGE_FILE_DLL);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the module may be null
    // here. The base and header pointers lead into the image and must not be used once it is
    // freed.
    if (module_) ::FreeLibrary(module_);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int which) const {
    return nt_->OptionalHeader.DataDirectory[which];
  }
  template <typename T>
  const T* At(DWORD rva) const {
    // Offsets in the tables are relative to the image base. Adding them directly works because the
    // loader has laid out the sections by these addresses; in a plain copy of the file they would
    // have to be translated first.
    return reinterpret_cast<const T*>(base_ + rva);
  }
  HMODULE module_ = nullptr;
  const BYTE* base_ = nullptr;
  const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

TEST_F(LoadedImage, ExportsExactlyTheFunctionsWithOneEntryForDeleteDoc) {
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
  EXPECT_STREQ(At<char>(exports->Name), "zyrkaltarvex.dll");
  const DWORD* names = At<DWORD>(exports->AddressOfNames);
  const WORD* ordinals = At<WORD>(exports->AddressOfNameOrdinals);
  const DWORD* functions = At<DWORD>(exports->AddressOfFunctions);
  std::map<std::string, DWORD> byName;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // A name is resolved in two steps: entry i of the ordinal table belongs to name i, and its
    // value is the index into the address table. The check keeps that index within the table
    // before it is used.
    ASSERT_LT(ordinals[i], exports->NumberOfFunctions);
    const DWORD rva = functions[ordinals[i]];
    // A forwarder would point back into the export directory.
    EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size);
    byName[At<char>(names[i])] = rva;
  }
  std::set<std::string> found;
  for (const auto& [name, rva] : byName) found.insert(name);
  EXPECT_EQ(found, kExports);
  EXPECT_EQ(exports->NumberOfNames, kExports.size());
  // No entry without a name: the address table holds the named ones only.
  EXPECT_EQ(exports->NumberOfFunctions, kExports.size());
  // The shared entry point is checked twice, in the export table and through the loader's own
  // lookup.
  EXPECT_EQ(byName["DeleteDoc"], byName["xpCloseDoc"]);
  EXPECT_EQ(reinterpret_cast<const void*>(::GetProcAddress(module_, "xpCloseDoc")),
            reinterpret_cast<const void*>(::GetProcAddress(module_, "DeleteDoc")));
}

TEST_F(LoadedImage, ImportsSystemLibrariesOnly) {
  const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(dir.VirtualAddress, 0u);
  const std::set<std::string> system = {"kernel32.dll", "advapi32.dll", "shlwapi.dll",
                                        "msvcrt.dll", "user32.dll", "ws2_32.dll"};
  // The descriptor array carries no count; it ends with an entry whose Name is zero.
  for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress); d->Name; ++d) {
    std::string name = At<char>(d->Name);
    // DLL names are not case sensitive on Windows, so they are lowered before the lookup. The
    // parameter is unsigned char because tolower is not defined for negative values other than
    // EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Names that begin with api-ms-win- are API sets, which Windows maps to its own DLLs. They are
    // accepted by prefix because there are too many to list.
    EXPECT_TRUE(system.count(name) || name.rfind("api-ms-win-", 0) == 0) << name;
  }
}

}  // namespace
