// Saves that cannot complete: a full device, a file system that fills up
// during the write, a folder that cannot be written. Each reports failure,
// through both APIs, and a file that was there before is left intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPrevious[] = "<previous>content that must survive</previous>\r\n";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document whose text is larger than the file size limit used below.
class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string xml = "<cmd>";
    for (int i = 0; i < 2000; ++i) xml += "<item n=\"" + std::to_string(i) + "\">value</item>";
    xml += "</cmd>";
    uint32_t code = 99;
    flat_ = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0, &code);
    ASSERT_EQ(code, RC_OK);
    ASSERT_EQ(xpCreateDoc(&xp_, &root_, nullptr, reinterpret_cast<const uint8_t*>(xml.data()),
                          xml.size(), nullptr),
              RC_OK);
  }
  void TearDown() override {
    DeleteDoc(flat_);
    xpCloseDoc(xp_);
    ClearRecords();
  }
  // Saves through both APIs; each must report failure.
  void ExpectBothFail(const fs::path& target) {
    const std::u16string path = U16(target.string());
    EXPECT_NE(Save(flat_, path.c_str()), RC_OK) << target;
    EXPECT_NE(xpSerializeDoc(xp_, path.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE), RC_OK) << target;
    EXPECT_NE(xpGetLastError(xp_), XPERR_NONE);
  }
  // No temporary file of a failed save is left beside the target.
  static void ExpectNoLeftovers(const fs::path& folder, const fs::path& keep) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path(), keep) << "left behind: " << entry.path();
    }
  }

  HTVXDOC flat_ = nullptr;
  HTVXDOC xp_ = nullptr;
  HXPTRAVERSER root_ = nullptr;
};

TEST_F(SaveFaults, FullDeviceReportsFailure) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  ExpectBothFail("/dev/full");
}

// The file system fills up during the write: a file size limit makes the
// write fail (EFBIG) as a full disk does (ENOSPC), after part of the text.
TEST_F(SaveFaults, FileSystemFillingUpKeepsThePreviousFile) {
  TempFolder folder;
  const fs::path target = folder.path() / "doc.xml";
  std::ofstream(target, std::ios::binary) << kPrevious;
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectBothFail(target);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(target), kPrevious);
  ExpectNoLeftovers(folder.path(), target);
}

// A folder that cannot be written, holding a file that cannot be written
// either (a writable file there is written through: save_keeps_file_test):
// permissions for an ordinary user; for root, who passes permission checks,
// a folder of /proc.
TEST_F(SaveFaults, UnwritableFolderKeepsThePreviousFile) {
  if (geteuid() == 0) {
    ExpectBothFail("/proc/self/tvx-save-test.xml");
    ExpectBothFail("/proc/tvx-no-such-folder/doc.xml");
    return;
  }
  TempFolder folder;
  const fs::path target = folder.path() / "doc.xml";
  std::ofstream(target, std::ios::binary) << kPrevious;
  fs::permissions(target, fs::perms::owner_read);
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  ExpectBothFail(target);
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(ReadFile(target), kPrevious);
  ExpectNoLeftovers(folder.path(), target);
}

}  // namespace
}  // namespace tvx::test
