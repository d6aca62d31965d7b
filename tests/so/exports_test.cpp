// The shared library's binary interface: its dynamic symbol table exports
// exactly the functions that the public header declares, as defined C
// functions and nothing else; DeleteDoc and xpCloseDoc are one function;
// the SONAME carries the major version.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"

namespace {

// Every function of the header, taken by address: this does not compile or
// link unless each is declared and exported.
#define TVX_ENTRY(name) {#name, reinterpret_cast<const void*>(&name)}
// Checks a built shared library against its public header from three sides: this table, whose
// addresses force the linker to find each name, the function names read out of the header's text,
// and the ELF dynamic symbol table read straight from the library file. ReadAll loads a file, At
// and StringAt give bounds-checked access to its bytes, and ReadDynamicTable turns them into a
// DynamicTable. The fixture does that once, and its tests compare the result with this table. One
// test also loads the library and looks the names up at run time.
const std::map<std::string, const void*> kDeclared = {
    TVX_ENTRY(CreateDocByFile), TVX_ENTRY(CreateNewDoc), TVX_ENTRY(DeleteDoc), TVX_ENTRY(Save),
    TVX_ENTRY(CreateDocByBin), TVX_ENTRY(GetXMLandAppDataBin), TVX_ENTRY(GetAppData),
    TVX_ENTRY(SetAppData), TVX_ENTRY(GetDocumentElement), TVX_ENTRY(DeleteNode),
    TVX_ENTRY(CreateElement), TVX_ENTRY(CreateElementWithValue),
    TVX_ENTRY(GetElementsByElementName), TVX_ENTRY(GetAllChildElements),
    TVX_ENTRY(GetFirstChild), TVX_ENTRY(GetNextSibling), TVX_ENTRY(GetParentNode),
    TVX_ENTRY(CloneElement), TVX_ENTRY(GetElementName), TVX_ENTRY(AppendChild),
    TVX_ENTRY(RemoveElement), TVX_ENTRY(ReplaceChild), TVX_ENTRY(SetElementValue),
    TVX_ENTRY(GetElementValue), TVX_ENTRY(GetElementText), TVX_ENTRY(GetAttributes),
    TVX_ENTRY(GetAttributeName), TVX_ENTRY(GetAttributeValue), TVX_ENTRY(PutAttributeValue),
    TVX_ENTRY(RemoveAttribute), TVX_ENTRY(SetAttribute), TVX_ENTRY(SelectNodes),
    TVX_ENTRY(SelectNodesInElement), TVX_ENTRY(NodeHasCData), TVX_ENTRY(xpCreateDoc),
    TVX_ENTRY(xpSerializeDoc), TVX_ENTRY(xpCloseDoc), TVX_ENTRY(xpSetAppData),
    TVX_ENTRY(xpGetLastError), TVX_ENTRY(xpGetParent), TVX_ENTRY(xpGetChild),
    TVX_ENTRY(xpGetNextSibling), TVX_ENTRY(xpGetAttribute), TVX_ENTRY(xpListGetCount),
    TVX_ENTRY(xpListGetNext), TVX_ENTRY(xpReadNode), TVX_ENTRY(xpModifyNode),
    TVX_ENTRY(xpXPathSelectNodes),
    TVX_ENTRY(TvxGetLastFailure),
    TVX_ENTRY(TvxLoadFile),
    TVX_ENTRY(TvxLoadBytes),
    TVX_ENTRY(TvxSaveFile),
    TVX_ENTRY(TvxSerialize),
    TVX_ENTRY(TvxSerializeNode),
    TVX_ENTRY(TvxGetNodeKind),
    TVX_ENTRY(TvxGetTraverserKind),
    TVX_ENTRY(TvxGetNodeName),
    TVX_ENTRY(TvxGetNodeString),
    TVX_ENTRY(TvxGetRelative),
    TVX_ENTRY(TvxEvaluate),
    TVX_ENTRY(TvxFreeResult),
    TVX_ENTRY(TvxGetResultType),
    TVX_ENTRY(TvxGetResultBoolean),
    TVX_ENTRY(TvxGetResultNumber),
    TVX_ENTRY(TvxGetResultString),
    TVX_ENTRY(TvxGetResultNodeCount),
    TVX_ENTRY(TvxGetResultNode),
    TVX_ENTRY(TvxUtf8ToUtf16),
    TVX_ENTRY(TvxUtf16ToUtf8),
    TVX_ENTRY(TvxVersion),
};
#undef TVX_ENTRY
// The extension functions (prefix Tvx) beside the 48.
constexpr size_t kExtensionCount = 22;

// Gives an empty string when the file cannot be opened; the callers then fail on an empty name set
// or on the ELF header check.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the functions the public header declares, read from its text:
// comments and preprocessor lines removed, then each TVX_API declaration's
// name is the last identifier before its parameter list.
std::set<std::string> HeaderFunctionNames() {
  // Three steps up from tests/so/exports_test.cpp lead to the source root, so the sources must
  // still lie where they were compiled.
  const auto header = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "include" / "zyrkaltarvex.h";
  std::string text = ReadAll(header);
  // Comments go first, so that a TVX_API mentioned in one is not taken for a declaration. The
  // space put in their place keeps the words on either side apart.
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
  // Without this, a #define of TVX_API itself could match as a declaration. The newline is put
  // back so that a directive on the next line still matches.
  text = std::regex_replace(text, std::regex(R"((^|\n)[ \t]*#[^\n]*)"), "\n");
  std::set<std::string> names;
  // The capture stops at the first parenthesis: "TVX_API void* GetFirstChild(" yields " void*
  // GetFirstChild", from which lastIdentifier takes GetFirstChild.
  const std::regex declaration(R"(\bTVX_API\b([^;(]*)\()");
  const std::regex lastIdentifier(R"(([A-Za-z_]\w*)\s*$)");
  for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
    // Kept in a named string because the match results hold iterators into it.
    const std::string before = (*it)[1].str();
    std::smatch m;
    if (std::regex_search(before, m, lastIdentifier)) names.insert(m[1].str());
  }
  return names;
}

// One entry of the symbol table, with type, bind and visibility already unpacked from their ELF
// bit fields. Two names with an equal value stand for the same address in the library.
struct DynamicSymbol {
  std::string name;
  uint64_t value = 0;
  unsigned type = 0;
  unsigned bind = 0;
  unsigned visibility = 0;
};

// The defined, visible symbols of the dynamic symbol table and the SONAME.
struct DynamicTable {
  std::vector<DynamicSymbol> exported;
  std::string soname;
  std::string error;  // empty when the file was read as a 64-bit ELF object
};

// Returns a pointer into image, valid only while that string lives unchanged, or null when count
// items do not fit. The offset is tested first so that the subtraction cannot wrap, and dividing
// avoids an overflowing product: with 100 bytes, offset 64 and 24-byte items, (100 - 64) / 24 is
// 1, so a count of 2 is refused.
template <class T>
const T* At(const std::string& image, uint64_t offset, uint64_t count = 1) {
  if (offset > image.size() || count > (image.size() - offset) / sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(image.data() + offset);
}

// The length is capped at the end of the string table, so a name without a terminating NUL does
// not run on into other sections. An index outside the table gives an empty string.
std::string StringAt(const std::string& image, const Elf64_Shdr& strtab, uint64_t index) {
  if (index >= strtab.sh_size || strtab.sh_offset + strtab.sh_size > image.size()) return {};
  const char* begin = image.data() + strtab.sh_offset + index;
  return std::string(begin, strnlen(begin, strtab.sh_size - index));
}

DynamicTable ReadDynamicTable(const std::string& image) {
  DynamicTable table;
  const auto* eh = At<Elf64_Ehdr>(image, 0);
  // The null test must come first, as a file shorter than the header has no e_ident to compare.
  // The entry size has to match because the section headers are indexed below as an array of
  // Elf64_Shdr.
  if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
      eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shentsize != sizeof(Elf64_Shdr)) {
    table.error = "not a 64-bit ELF file";
    return table;
  }
  const auto* sections = At<Elf64_Shdr>(image, eh->e_shoff, eh->e_shnum);
  if (!sections) {
    table.error = "section headers out of range";
    return table;
  }
  bool sawDynsym = false;
  for (uint16_t i = 0; i < eh->e_shnum; ++i) {
    const Elf64_Shdr& sh = sections[i];
    // For the two section types handled here, sh_link is the index of the string table that holds
    // their names.
    if (sh.sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (sh.sh_type == SHT_DYNSYM) {
      sawDynsym = true;
      const uint64_t count = sh.sh_size / sizeof(Elf64_Sym);
      const auto* syms = At<Elf64_Sym>(image, sh.sh_offset, count);
      if (!syms) continue;
      for (uint64_t k = 1; k < count; ++k) {  // entry 0 is the null symbol
        const Elf64_Sym& s = syms[k];
        const unsigned bind = ELF64_ST_BIND(s.st_info);
        const unsigned visibility = ELF64_ST_VISIBILITY(s.st_other);
        if (s.st_shndx == SHN_UNDEF || bind == STB_LOCAL) continue;  // imports and locals
        // Protected symbols pass this test and count as exported, since other modules can still
        // bind to them.
        if (visibility == STV_HIDDEN || visibility == STV_INTERNAL) continue;
        table.exported.push_back({StringAt(image, strtab, s.st_name), s.st_value,
                                  ELF64_ST_TYPE(s.st_info), bind, visibility});
      }
    } else if (sh.sh_type == SHT_DYNAMIC) {
      const uint64_t count = sh.sh_size / sizeof(Elf64_Dyn);
      const auto* dyn = At<Elf64_Dyn>(image, sh.sh_offset, count);
      // The dynamic array ends at DT_NULL, which may come before the section's end. A null dyn
      // skips the loop and leaves soname empty.
      for (uint64_t k = 0; dyn && k < count && dyn[k].d_tag != DT_NULL; ++k)
        if (dyn[k].d_tag == DT_SONAME) table.soname = StringAt(image, strtab, dyn[k].d_un.d_val);
    }
  }
  if (!sawDynsym) table.error = "no dynamic symbol table";
  return table;
}

// Reads the library once for the whole suite; the tests share the parsed table and only read it.
class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new std::string(ReadAll(TVX_LIBRARY_PATH));
    table_ = new DynamicTable(ReadDynamicTable(*image_));
  }
  static void TearDownTestSuite() {
    delete table_;
    delete image_;
  }
  static std::string* image_;
  static DynamicTable* table_;
};
std::string* ExportsTest::image_ = nullptr;
DynamicTable* ExportsTest::table_ = nullptr;

TEST_F(ExportsTest, TheTableListsEveryFunctionOfTheHeader) {
  std::set<std::string> listed;
  for (const auto& [name, address] : kDeclared) listed.insert(name);
  const std::set<std::string> header = HeaderFunctionNames();
  EXPECT_EQ(header, listed) << "the header and this test's list must name the same functions";
  // Catches a function added to or dropped from both header and list without the count being
  // changed: 48 + 22 = 70 names.
  EXPECT_EQ(listed.size(), 48u + kExtensionCount);
}

TEST_F(ExportsTest, ExactlyTheHeaderFunctionsAreExportedAsDefinedCFunctions) {
  // Stops here on a read error, which would otherwise show up as a long list of missing exports.
  ASSERT_EQ(table_->error, "") << TVX_LIBRARY_PATH;
  std::set<std::string> exported;
  for (const DynamicSymbol& s : table_->exported) {
    // The prefix _Z marks a mangled C++ name in the Itanium ABI.
    EXPECT_FALSE(s.name.rfind("_Z", 0) == 0) << "C++ symbol exported: " << s.name;
    EXPECT_EQ(s.type, unsigned{STT_FUNC}) << s.name << " is not a function";
    EXPECT_EQ(s.bind, unsigned{STB_GLOBAL}) << s.name;
    EXPECT_NE(s.value, 0u) << s.name;
    EXPECT_TRUE(exported.insert(s.name).second) << s.name << " exported twice";
  }
  std::set<std::string> declared;
  for (const auto& [name, address] : kDeclared) declared.insert(name);
  // Compared in both directions, so that each missing or surplus name is reported by itself.
  for (const std::string& name : declared)
    EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
  for (const std::string& name : exported)
    EXPECT_TRUE(declared.count(name)) << "exported but not in the header: " << name;
}

TEST_F(ExportsTest, DeleteDocAndXpCloseDocAreOneFunction) {
  ASSERT_EQ(table_->error, "");
  std::map<std::string, uint64_t> value;
  for (const DynamicSymbol& s : table_->exported) value[s.name] = s.value;
  // Has to precede the comparison: operator[] would insert 0 for an absent name, and two absent
  // names would then compare equal.
  ASSERT_TRUE(value.count("DeleteDoc") && value.count("xpCloseDoc"));
  EXPECT_EQ(value["DeleteDoc"], value["xpCloseDoc"]);

  void* handle = dlopen(TVX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* deleteDoc = dlsym(handle, "DeleteDoc");
  // Two failed lookups would both be null and so pass the equality check that follows.
  EXPECT_NE(deleteDoc, nullptr);
  EXPECT_EQ(deleteDoc, dlsym(handle, "xpCloseDoc"));
  for (const auto& [name, address] : kDeclared) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  dlclose(handle);
}

TEST_F(ExportsTest, SonameCarriesTheMajorVersion) {
  ASSERT_EQ(table_->error, "");
  // An exact match, so a missing SONAME entry, read as an empty string, fails too.
  EXPECT_EQ(table_->soname, "libzyrkaltarvex.so.1");
}

}  // namespace
