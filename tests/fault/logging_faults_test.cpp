// Log records that cannot be delivered are lost silently and change nothing:
// an unwritable log folder, a missing logger, a logger without "alWrite", a
// file that is no library, an INI file that is not text. Each case runs the
// same workload in a copy of this executable beside its own razerer.ini; the
// workload checks every result itself. A working logger is the control case:
// there the records must arrive.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kLogName[] = "records.log";

// Calls whose results are fixed, many of which write error records.
TEST(LoggingFaultsWorkload, ResultsDoNotDependOnTheLog) {
  if (!InIsolatedCopy()) GTEST_SKIP() << "runs inside LoggingFaults";
  for (int round = 0; round < 20; ++round) {
    uint32_t code = 99;
    EXPECT_EQ(CreateDocByBin(nullptr, 0, 1, &code), nullptr);
    EXPECT_EQ(code, RC_BAD_PARAMETER);
    const char bad[] = "<cmd><open></cmd>";
    EXPECT_EQ(CreateDocByBin(reinterpret_cast<const uint8_t*>(bad), sizeof bad - 1, 0, &code), nullptr);
    EXPECT_EQ(code, RC_FAILED);
    const char good[] = "<cmd><a>1</a></cmd>APP";
    HTVXDOC doc = CreateDocByBin(reinterpret_cast<const uint8_t*>(good), sizeof good - 1, 1, &code);
    ASSERT_EQ(code, RC_OK);
    uint64_t count = 0;
    EXPECT_EQ(SelectNodes(doc, u"//b", nullptr, 0, &count), RC_NO_MATCH);
    EXPECT_EQ(SelectNodes(doc, u"//a", nullptr, 0, &count), RC_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(SelectNodes(doc, u"//[", nullptr, 0, &count), RC_FAILED);
    EXPECT_EQ(GetAppData(doc, nullptr, 0, &code), 3u);
    DeleteDoc(doc);
    HTVXDOC xp = nullptr;
    HXPTRAVERSER root = nullptr;
    ASSERT_EQ(xpCreateDoc(&xp, &root, nullptr, nullptr, 0, u"root"), RC_OK);
    EXPECT_EQ(xpGetChild(root, nullptr), nullptr);
    EXPECT_EQ(xpModifyNode(root, nullptr, 1), nullptr);
    EXPECT_EQ(xpGetLastError(xp), XPERR_INVALID_PARAMETER);
    xpCloseDoc(xp);
  }
}

struct Case {
  const char* name;
  // The INI text for a folder; `folder` and `logger` are filled in.
  std::string (*ini)(const fs::path& folder, const fs::path& defaultLogger);
  bool recordsArrive;
};

std::string Logging(const std::string& path) {
  return "[logging]\nlevel=ewi\npath=" + path + "\n";
}
std::string Library(const fs::path& dir) { return "[library]\nzyrkalLogger.dll=" + dir.string() + "\n"; }

const Case kCases[] = {
    {"working logger (control)",
     [](const fs::path& f, const fs::path& logger) {
       return Logging((f / kLogName).string()) + Library(logger.parent_path());
     },
     true},
    {"unwritable log folder",
     [](const fs::path&, const fs::path& logger) {
       return Logging("/proc/self/no-such-folder/" + std::string(kLogName)) + Library(logger.parent_path());
     },
     false},
    {"missing logger library",
     [](const fs::path& f, const fs::path&) {
       return Logging((f / kLogName).string()) + Library(f / "no-logger-here");
     },
     false},
    {"logger without alWrite",
     [](const fs::path& f, const fs::path&) {
       return Logging((f / kLogName).string()) + Library(SelfPath().parent_path() / "no-alwrite");
     },
     false},
    {"logger file that is not a library",
     [](const fs::path& f, const fs::path&) {
       fs::create_directories(f / "garbage");
       std::ofstream(f / "garbage" / "libzyrkalLogger.so") << "this is not an ELF file\n";
       return Logging((f / kLogName).string()) + Library(f / "garbage");
     },
     false},
    {"INI file that is not text",
     [](const fs::path&, const fs::path&) {
       std::string bytes = "\xff\xfe[\0l\0o\0g\0";  // a UTF-16 mark, then an odd length
       bytes += std::string("\0\x01\x02\xc3\x28\xed\xa0\x80[logging\x00]\npath=\xff\n", 27);
       for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>((i * 37) & 0xff));
       return bytes;
     },
     false},
};

class LoggingFaults : public ::testing::TestWithParam<Case> {};

TEST_P(LoggingFaults, RecordsAreLostSilentlyAndResultsStayTheSame) {
  if (InIsolatedCopy()) GTEST_SKIP() << "the copy runs only the workload";
  const Case& c = GetParam();
  const fs::path logger = DefaultLoggerPath();
  ASSERT_TRUE(fs::exists(logger)) << "build the default logger (target zyrkalLogger): " << logger;
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string ini = c.ini(folder.path(), logger);
  EXPECT_EQ(RunIsolatedCopy(folder.path(), ini, "LoggingFaultsWorkload.*"), 0) << c.name;
  const fs::path log = folder.path() / kLogName;
  if (c.recordsArrive) {
    ASSERT_TRUE(fs::exists(log)) << c.name;
    EXPECT_GT(fs::file_size(log), 0u);
  } else {
    EXPECT_FALSE(fs::exists(log)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggingFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace tvx::test
