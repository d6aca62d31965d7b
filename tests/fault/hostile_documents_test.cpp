// Documents made to attack the reader, through every way a document comes
// in (flat bytes as XML and as an image, a flat file, traverser bytes and a
// traverser file): external entities naming local files are never expanded,
// entity bombs and nesting past the engine's limit are refused, and
// malformed UTF-8 and lone UTF-16 surrogates never reach memory they should
// not (AddressSanitizer watches) nor come out as malformed text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kSecret[] = "TOP-SECRET-7d1f";

enum class Way { BytesXml, BytesImage, FlatFile, TraverserBytes, TraverserFile };
const Way kWays[] = {Way::BytesXml, Way::BytesImage, Way::FlatFile, Way::TraverserBytes,
                     Way::TraverserFile};

// Loads `text` one way; answers the serialized document, or nullopt-like
// empty with loaded=false when it was refused.
struct Loaded {
  bool loaded = false;
  std::string text;
};

Loaded Load(Way way, const std::string& text, const fs::path& folder) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const fs::path file = folder / "input.xml";
  if (way == Way::FlatFile || way == Way::TraverserFile) std::ofstream(file, std::ios::binary) << text;
  const std::u16string path = U16(file.string());
  Loaded out;
  uint32_t code = 99;
  HTVXDOC doc = nullptr;
  switch (way) {
    case Way::BytesXml: doc = CreateDocByBin(bytes, text.size(), 0, &code); break;
    case Way::BytesImage: doc = CreateDocByBin(bytes, text.size(), 1, &code); break;
    case Way::FlatFile: doc = CreateDocByFile(path.c_str(), &code); break;
    case Way::TraverserBytes:
    case Way::TraverserFile: {
      HXPTRAVERSER root = nullptr;
      const uint32_t rc = way == Way::TraverserFile
                              ? xpCreateDoc(&doc, &root, path.c_str(), nullptr, 0, nullptr)
                              : xpCreateDoc(&doc, &root, nullptr, bytes, text.size(), nullptr);
      if (rc != RC_OK) return out;
      uint8_t* buf = nullptr;
      uint64_t size = 0;
      out.loaded = xpSerializeDoc(doc, nullptr, &buf, &size, XP_SERIALIZE_IMAGE) == RC_OK;
      if (out.loaded) out.text.assign(reinterpret_cast<char*>(buf), size);
      xpCloseDoc(doc);
      return out;
    }
  }
  if (!doc) return out;
  const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
  out.text.resize(size);
  GetXMLandAppDataBin(doc, reinterpret_cast<uint8_t*>(out.text.data()), size, &code);
  out.loaded = code == RC_OK;
  DeleteDoc(doc);
  return out;
}

// True when `s` is well-formed UTF-8 (no surrogates, no overlong forms).
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

class HostileDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    secret_ = folder_.path() / "secret.txt";
    std::ofstream(secret_) << kSecret;
  }
  void TearDown() override { ClearRecords(); }
  TempFolder folder_;
  fs::path secret_;
};

TEST_F(HostileDocuments, ExternalEntitiesNamingLocalFilesAreNotExpanded) {
  const std::string url = "file://" + secret_.string();
  const std::string documents[] = {
      "<!DOCTYPE cmd [<!ENTITY x SYSTEM \"" + url + "\">]><cmd>&x;</cmd>",
      "<!DOCTYPE cmd [<!ENTITY x SYSTEM \"" + secret_.string() + "\">]><cmd>&x;</cmd>",
      "<!DOCTYPE cmd [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><cmd/>",
      "<!DOCTYPE cmd SYSTEM \"" + url + "\"><cmd/>",
      "<!DOCTYPE cmd [<!ENTITY x SYSTEM \"" + url + "\">]><cmd a=\"&x;\"/>",
      "<cmd xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url +
          "\" parse=\"text\"/></cmd>",
  };
  for (const std::string& doc : documents) {
    for (Way way : kWays) {
      const Loaded got = Load(way, doc, folder_.path());
      EXPECT_EQ(got.text.find(kSecret), std::string::npos)
          << "way " << static_cast<int>(way) << " expanded: " << doc;
    }
  }
}

std::string BillionLaughs() {
  std::string d = "<!DOCTYPE cmd [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 10; ++i) {
    d += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) d += "&l" + std::to_string(i - 1) + ";";
    d += "\">";
  }
  return d + "]><cmd>&l10;</cmd>";
}

// 20,000 references to a 20,000-character entity: 400 MB of text from 80 KB.
std::string QuadraticBlowup() {
  std::string d = "<!DOCTYPE cmd [<!ENTITY a \"" + std::string(20000, 'a') + "\">]><cmd>";
  for (int i = 0; i < 20000; ++i) d += "&a;";
  return d + "</cmd>";
}

std::string Nested(int depth) {
  std::string d = "<cmd>";
  for (int i = 0; i < depth; ++i) d += "<e>";
  for (int i = 0; i < depth; ++i) d += "</e>";
  return d + "</cmd>";
}

TEST_F(HostileDocuments, EntityBombsAndExcessiveNestingAreRefused) {
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"billion laughs", BillionLaughs()},
      {"quadratic blow-up", QuadraticBlowup()},
      {"nesting one level past the limit", Nested(TVX_MAX_ELEMENT_DEPTH)},
      {"nesting past the limit", Nested(5000)},
      {"nesting far past the limit", Nested(100000)},
      // libxml2's name length limit stays in force with the depth limit raised.
      {"a name past the length limit", "<cmd><" + std::string(50001, 'n') + "/></cmd>"},
  };
  for (const auto& c : refused) {
    for (Way way : kWays) {
      const Loaded got = Load(way, c.text, folder_.path());
      EXPECT_FALSE(got.loaded) << c.name << ", way " << static_cast<int>(way);
    }
  }
  // At the limit the same shape loads, and what it writes loads again.
  for (Way way : kWays) {
    const Loaded got = Load(way, Nested(TVX_MAX_ELEMENT_DEPTH - 1), folder_.path());
    ASSERT_TRUE(got.loaded) << static_cast<int>(way);
    EXPECT_TRUE(Load(Way::BytesXml, got.text, folder_.path()).loaded) << static_cast<int>(way);
  }
}

TEST_F(HostileDocuments, MalformedUtf8IsRefusedOrComesOutWellFormed) {
  const std::string bodies[] = {
      "\xc3\x28", "\xa0\xa1", "\xe2\x28\xa1", "\xf0\x28\x8c\x28", "\xed\xa0\x80",  // surrogate
      "\xc0\xaf", "\xf4\x90\x80\x80", "\xff\xfe", "\xe2\x82",                       // cut
  };
  for (const std::string& body : bodies) {
    const std::string places[] = {"<cmd>" + body + "</cmd>", "<cmd a=\"" + body + "\"/>",
                                  "<cmd><" + body + "/></cmd>", "<cmd><!--" + body + "--></cmd>",
                                  "<cmd><![CDATA[" + body + "]]></cmd>"};
    for (const std::string& doc : places) {
      for (Way way : kWays) {
        const Loaded got = Load(way, doc, folder_.path());
        if (got.loaded) {
          EXPECT_TRUE(ValidUtf8(got.text)) << "way " << static_cast<int>(way);
        }
      }
    }
  }
}

// Lone surrogates in the UTF-16 strings that callers pass: names are refused,
// values are refused or stored as well-formed text.
TEST_F(HostileDocuments, LoneUtf16SurrogatesNeverComeOutMalformed) {
  const std::u16string texts[] = {u"a\xD800", u"\xDC00z", u"\xDBFF\xDBFF", u"x\xDFFFy\xD800"};
  for (const std::u16string& t : texts) {
    uint32_t code = 99;
    HTVXDOC named = CreateNewDoc(t.c_str(), nullptr, nullptr, &code);
    EXPECT_EQ(named, nullptr);
    DeleteDoc(named);

    HTVXDOC doc = CreateNewDoc(u"cmd", nullptr, nullptr, &code);
    ASSERT_EQ(code, RC_OK);
    PNODE root = GetDocumentElement(doc, &code);
    SetElementValue(root, t.c_str(), 0);
    SetAttribute(root, u"a", t.c_str());
    PNODE child = CreateElementWithValue(root, u"c", t.c_str(), nullptr, 1, &code);
    DeleteNode(child);
    EXPECT_EQ(CreateElement(root, t.c_str(), nullptr, &code), nullptr);
    uint64_t count = 0;
    SelectNodes(doc, (u"//" + t).c_str(), nullptr, 0, &count);
    TVCHAR buf[32];
    GetElementValue(root, buf, 32, &code);
    const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
    std::string image(size, '\0');
    GetXMLandAppDataBin(doc, reinterpret_cast<uint8_t*>(image.data()), size, &code);
    EXPECT_TRUE(ValidUtf8(image)) << image;
    DeleteNode(root);
    DeleteDoc(doc);
  }
}

}  // namespace
}  // namespace tvx::test
