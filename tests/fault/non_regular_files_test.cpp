// Reads that cannot hang or explode: a FIFO without a writer, /dev/zero, a
// file past the bound, planted where a document, razerer.ini or the
// HKEY_LOCAL_MACHINE file is expected. An alarm turns a hang into a failure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "include/zyrkaltarvex.h"
#include "platform/files.h"
#include "platform/hklm_registry.h"
#include "platform/ini_profile.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

class NonRegularFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(60);  // a blocking open or read ends the test run instead of hanging it
    fifo_ = folder_.path() / "planted.fifo";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    ::alarm(0);
    ClearRecords();
  }
  std::u16string Path(const fs::path& p) const { return U16(p.string()); }
  fs::path Regular(const std::string& name, size_t size, char fill = ' ') {
    const fs::path p = folder_.path() / name;
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
    return p;
  }

  TempFolder folder_;
  fs::path fifo_;
};

TEST_F(NonRegularFiles, ReadsAreBoundedAndNeverWait) {
  constexpr uint64_t kBound = 1 << 20;
  const fs::path atBound = Regular("at.bin", kBound), past = Regular("past.bin", kBound + 1);
  const fs::path zeroLink = folder_.path() / "zero-link";
  fs::create_symlink("/dev/zero", zeroLink);
  const struct {
    fs::path path;
    bool regularOnly;
    int error;
    size_t size;
  } cases[] = {
      {atBound, false, 0, kBound},          {atBound, true, 0, kBound},
      {past, false, EFBIG, 0},              {past, true, EFBIG, 0},
      {"/dev/zero", false, EFBIG, 0},       {zeroLink, false, EFBIG, 0},
      {"/dev/zero", true, EINVAL, 0},       {zeroLink, true, EINVAL, 0},
      {fifo_, false, 0, 0},  // no writer: read as empty at once
      {fifo_, true, EINVAL, 0},             {folder_.path(), false, EISDIR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + (c.regularOnly ? " regular only" : ""));
    std::string bytes = "stale";
    EXPECT_EQ(platform::ReadWholeFile(Path(c.path).c_str(), bytes, kBound, c.regularOnly), c.error);
    EXPECT_EQ(bytes.size(), c.size);
  }
}

// A pipe with a writer is still read to its end (tarvex cat <(zcat a.xml.gz)).
TEST_F(NonRegularFiles, DocumentLoadsReadAPipeAndRefuseWhatHasNoEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    const std::string xml = "<cmd><a>piped</a></cmd>";
    EXPECT_EQ(::write(w, xml.data(), xml.size()), static_cast<ssize_t>(xml.size()));
    ::close(w);
  });
  uint32_t code = 99;
  HTVXDOC piped = CreateDocByFile(Path("/proc/self/fd/" + std::to_string(fds[0])).c_str(), &code);
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(code, RC_OK);
  EXPECT_NE(piped, nullptr);
  DeleteDoc(piped);

  // A FIFO nobody writes to fails as an empty document, at once, through
  // both APIs (the traverser also tries the file as a combined image).
  EXPECT_EQ(CreateDocByFile(Path(fifo_).c_str(), &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  HTVXDOC xp = nullptr;
  HXPTRAVERSER root = nullptr;
  EXPECT_EQ(xpCreateDoc(&xp, &root, Path(fifo_).c_str(), nullptr, 0, nullptr), RC_FAILED);
  EXPECT_EQ(xp, nullptr);
}

// /dev/zero would grow without end: the load stops past the parser's limit
// (2 GiB) and fails as an oversized text does. Release builds only: the
// sanitizer build would need several gigabytes for the bound.
TEST_F(NonRegularFiles, EndlessDeviceFailsAsTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  GTEST_SKIP() << "reads 2 GiB; run in a release build";
#else
  uint32_t code = 99;
  EXPECT_EQ(CreateDocByFile(u"/dev/zero", &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  bool tooLarge = false;
  for (const Record& r : TakeRecords())
    tooLarge |= r.message.find(u"The document is too large.") != std::u16string::npos;
  EXPECT_TRUE(tooLarge);
#endif
}

TEST_F(NonRegularFiles, ConfigurationFilesThatAreNotSmallRegularFilesAreAbsent) {
  const std::string text = "[logging]\nlevel=ewi\n";
  const fs::path good = folder_.path() / "good.ini";
  std::ofstream(good, std::ios::binary) << text;
  fs::path big = Regular("big.ini", platform::kMaxConfigFileBytes + 1, ';');
  const fs::path zeroLink = folder_.path() / "zero.ini";
  fs::create_symlink("/dev/zero", zeroLink);
  const struct {
    fs::path path;
    bool loads;
  } cases[] = {{good, true}, {fifo_, false}, {zeroLink, false}, {big, false}, {"/dev/null", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    platform::IniDocument doc;
    EXPECT_EQ(platform::LoadIniFile(Path(c.path).c_str(), doc), c.loads);
    char16_t level[8];
    platform::ReadProfileString(&doc, u"logging", u"level", u"e", level, 8);
    EXPECT_EQ(Utf8(level), c.loads ? "ewi" : "e");
  }

  const char* saved = std::getenv("ZYRKAL_HKLM_FILE");
  const std::string keep = saved ? saved : "";
  for (const fs::path& hive : {fifo_, zeroLink}) {
    ::setenv("ZYRKAL_HKLM_FILE", hive.c_str(), 1);
    platform::RegistryValue value;
    EXPECT_FALSE(platform::ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Location", value));
  }
  if (saved) ::setenv("ZYRKAL_HKLM_FILE", keep.c_str(), 1);
  else ::unsetenv("ZYRKAL_HKLM_FILE");
}

}  // namespace
}  // namespace tvx::test
