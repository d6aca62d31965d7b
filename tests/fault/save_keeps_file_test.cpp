// Saves over files that a caller may or may not write, as root and as an
// unprivileged user (run as root: a forked child that drops to nobody:nogroup,
// as setpriv would; run as anyone else: that user, and the cases that need
// files of another user skip): the file
// is replaced exactly as far as the caller may write it, and keeps its
// owner, group, mode, hard links and symbolic links; set-user-ID never lands
// on a file with a new owner; a failed save leaves the old content whole.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "<previous>content that must survive</previous>\r\n";
bool IsRoot() { return ::geteuid() == 0; }
// The unprivileged caller: nobody:nogroup when the test runs as root.
const uid_t kUser = IsRoot() ? 65534 : ::geteuid();
const gid_t kUserGroup = IsRoot() ? 65534 : ::getegid();

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

void Plant(const fs::path& p, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  std::ofstream(p, std::ios::binary) << kOld;
  ASSERT_EQ(::chown(p.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

// What one save gave: the code of the API used and the traverser's last error.
struct Outcome {
  uint32_t rc = 99;
  uint32_t lastError = 0;
};

enum class Api { kFlat, kTraverser };
enum class Caller { kRoot, kUser };

class SaveKeepsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user must reach the folder; each case sets the folder's own mode.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    const std::string xml = "<cmd><new>text</new></cmd>";
    uint32_t code = 99;
    flat_ = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0, &code);
    ASSERT_EQ(code, RC_OK);
    HXPTRAVERSER root = nullptr;
    ASSERT_EQ(xpCreateDoc(&xp_, &root, nullptr, reinterpret_cast<const uint8_t*>(xml.data()),
                          xml.size(), nullptr),
              RC_OK);
    const fs::path probe = folder_.path() / "probe.xml";
    ASSERT_EQ(Save(flat_, U16(probe.string()).c_str()), RC_OK);
    saved_ = ReadFile(probe);
    fs::remove(probe);
  }
  void TearDown() override {
    DeleteDoc(flat_);
    xpCloseDoc(xp_);
    ClearRecords();
  }

  Outcome SaveOnce(Api api, const fs::path& target) {
    const std::u16string path = U16(target.string());
    Outcome o;
    if (api == Api::kFlat) {
      o.rc = Save(flat_, path.c_str());
    } else {
      o.rc = xpSerializeDoc(xp_, path.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE);
      o.lastError = xpGetLastError(xp_);
    }
    return o;
  }

  // Saves as `caller`: the user, from root in a forked child that drops root
  // first.
  Outcome SaveAs(Caller caller, Api api, const fs::path& target) {
    if (caller == Caller::kRoot || !IsRoot()) return SaveOnce(api, target);
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      Outcome o;
      if (::setgroups(0, nullptr) == 0 && ::setresgid(kUserGroup, kUserGroup, kUserGroup) == 0 &&
          ::setresuid(kUser, kUser, kUser) == 0)
        o = SaveOnce(api, target);
      else
        o.rc = 98;
      const bool sent = ::write(pipeFds[1], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
      ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    Outcome o;
    EXPECT_EQ(::read(pipeFds[0], &o, sizeof o), static_cast<ssize_t>(sizeof o));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(o.rc, 98u) << "could not drop to nobody";
    return o;
  }

  // Runs `check` once for each API and each caller, each time on a fresh
  // setup made by `plant` in a folder of its own. Root's turns are left out
  // when the test does not run as root.
  template <class Plant, class Check>
  void ForEachApiAndCaller(std::initializer_list<Caller> callers, Plant plant, Check check) {
    for (Caller caller : callers) {
      if (caller == Caller::kRoot && !IsRoot()) continue;
      for (Api api : {Api::kFlat, Api::kTraverser}) {
        SCOPED_TRACE(std::string(caller == Caller::kRoot ? "root" : "user") +
                     (api == Api::kFlat ? ", Save" : ", xpSerializeDoc"));
        const fs::path dir = folder_.path() / ("case" + std::to_string(++cases_));
        fs::create_directory(dir);
        ::chmod(dir.c_str(), 0755);
        const fs::path target = plant(dir);
        check(dir, target, SaveAs(caller, api, target), api);
        ::chmod(dir.c_str(), 0755);  // so that the folder can be removed
      }
    }
  }

  TempFolder folder_;
  HTVXDOC flat_ = nullptr;
  HTVXDOC xp_ = nullptr;
  std::string saved_;  // the bytes a save writes
  int cases_ = 0;
};

// A read-only file of root in a folder that the user may write: not replaced.
TEST_F(SaveKeepsFile, AFileTheCallerCannotWriteIsNotReplaced) {
  if (!IsRoot()) std::cout << "[  NOTE    ] root's read-only file needs root to plant; skipped\n";
  if (IsRoot()) ForEachApiAndCaller(
      {Caller::kUser},
      [](const fs::path& dir) {
        ::chmod(dir.c_str(), 0777);
        Plant(dir / "doc.xml", 0444);
        return dir / "doc.xml";
      },
      [&](const fs::path&, const fs::path& target, Outcome o, Api api) {
        EXPECT_EQ(o.rc, RC_FAILED);
        if (api == Api::kTraverser) {
          EXPECT_EQ(o.lastError, XPERR_ACCESS_DENIED);
        }
        EXPECT_EQ(ReadFile(target), kOld);
        EXPECT_EQ(StatOf(target).st_uid, 0u);
      });
  // The caller's own read-only file is refused just the same.
  ForEachApiAndCaller(
      {Caller::kUser},
      [](const fs::path& dir) {
        ::chown(dir.c_str(), kUser, kUserGroup);
        Plant(dir / "doc.xml", 0444, kUser, kUserGroup);
        return dir / "doc.xml";
      },
      [&](const fs::path&, const fs::path& target, Outcome o, Api) {
        EXPECT_EQ(o.rc, RC_FAILED);
        EXPECT_EQ(ReadFile(target), kOld);
      });
}

// Owner, group and mode stay, whoever saves: root by renaming a new file
// that it gives the old owner; the user, over root's file that others may
// write, by writing through it.
TEST_F(SaveKeepsFile, OwnerGroupAndModeStay) {
  if (!IsRoot()) GTEST_SKIP() << "files of other users need root to plant";
  struct Setup {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    Caller caller;
  } setups[] = {
      {kUser, kUserGroup, 0640, Caller::kRoot},
      {0, 0, 0666, Caller::kUser},
      {0, kUserGroup, 0664, Caller::kUser},
      {kUser, 0, 0604, Caller::kUser},  // a group the caller is not in
  };
  for (const Setup& s : setups) {
    ForEachApiAndCaller(
        {s.caller},
        [&](const fs::path& dir) {
          ::chmod(dir.c_str(), 0777);
          Plant(dir / "doc.xml", s.mode, s.uid, s.gid);
          return dir / "doc.xml";
        },
        [&](const fs::path&, const fs::path& target, Outcome o, Api) {
          EXPECT_EQ(o.rc, RC_OK);
          EXPECT_EQ(ReadFile(target), saved_);
          const struct stat st = StatOf(target);
          EXPECT_EQ(st.st_uid, s.uid);
          EXPECT_EQ(st.st_gid, s.gid);
          EXPECT_EQ(st.st_mode & 07777, s.mode);
        });
  }
}

// Root saving over another user's set-user-ID file keeps that user as the
// owner: never a set-user-ID file of root.
TEST_F(SaveKeepsFile, RootNeverMakesASetUserIdFileOfItsOwn) {
  if (!IsRoot()) GTEST_SKIP() << "a save by root needs root";
  ForEachApiAndCaller(
      {Caller::kRoot},
      [](const fs::path& dir) {
        Plant(dir / "tool", 06755, kUser, kUserGroup);
        return dir / "tool";
      },
      [&](const fs::path&, const fs::path& target, Outcome o, Api) {
        EXPECT_EQ(o.rc, RC_OK);
        EXPECT_EQ(ReadFile(target), saved_);
        const struct stat st = StatOf(target);
        EXPECT_EQ(st.st_uid, kUser);
        EXPECT_FALSE(st.st_uid == 0 && (st.st_mode & S_ISUID));
        EXPECT_FALSE(st.st_gid == 0 && (st.st_mode & S_ISGID));
      });
}

// Where a rename could not keep the file (hard links, a folder the caller
// cannot write, a name without room for the temporary suffix), the save
// writes through the existing file: same inode, every link sees the text.
TEST_F(SaveKeepsFile, HardLinksReadOnlyFoldersAndLongNamesAreWrittenThrough) {
  const std::string longName = std::string(NAME_MAX - 4, 'n') + ".xml";
  struct Setup {
    const char* what;
    std::function<fs::path(const fs::path&)> plant;
    std::initializer_list<Caller> callers;
  } setups[] = {
      {"hard link",
       [](const fs::path& dir) {
         ::chown(dir.c_str(), kUser, kUserGroup);
         Plant(dir / "doc.xml", 0644, kUser, kUserGroup);
         fs::create_hard_link(dir / "doc.xml", dir / "other-name.xml");
         return dir / "doc.xml";
       },
       {Caller::kRoot, Caller::kUser}},
      {"read-only folder",
       [](const fs::path& dir) {
         Plant(dir / "doc.xml", 0644, kUser, kUserGroup);
         ::chmod(dir.c_str(), 0555);
         return dir / "doc.xml";
       },
       {Caller::kUser}},
      {"long name",
       [&](const fs::path& dir) {
         ::chown(dir.c_str(), kUser, kUserGroup);
         Plant(dir / longName, 0644, kUser, kUserGroup);
         return dir / longName;
       },
       {Caller::kRoot, Caller::kUser}},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    ino_t before = 0;
    ForEachApiAndCaller(
        s.callers,
        [&](const fs::path& dir) {
          const fs::path target = s.plant(dir);
          before = StatOf(target).st_ino;
          return target;
        },
        [&](const fs::path& dir, const fs::path& target, Outcome o, Api) {
          EXPECT_EQ(o.rc, RC_OK);
          EXPECT_EQ(ReadFile(target), saved_);
          EXPECT_EQ(StatOf(target).st_ino, before);
          EXPECT_EQ(StatOf(target).st_uid, kUser);
          if (fs::exists(dir / "other-name.xml")) {
            EXPECT_EQ(ReadFile(dir / "other-name.xml"), saved_);
          }
          for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tvxtmp-"), std::string::npos) << entry.path();
        });
  }
  // A new file whose name leaves no room for the suffix is made directly.
  ForEachApiAndCaller(
      {Caller::kRoot, Caller::kUser}, [&](const fs::path& dir) {
        ::chown(dir.c_str(), kUser, kUserGroup);
        return dir / longName;
      },
      [&](const fs::path&, const fs::path& target, Outcome o, Api) {
        EXPECT_EQ(o.rc, RC_OK);
        EXPECT_EQ(ReadFile(target), saved_);
      });
}

// Neither a read-only folder nor a read-only file: nothing to write with.
TEST_F(SaveKeepsFile, ReadOnlyFileInReadOnlyFolderFails) {
  ForEachApiAndCaller(
      {Caller::kUser},
      [](const fs::path& dir) {
        Plant(dir / "doc.xml", 0444, kUser, kUserGroup);
        ::chmod(dir.c_str(), 0555);
        return dir / "doc.xml";
      },
      [&](const fs::path& dir, const fs::path& target, Outcome o, Api api) {
        EXPECT_EQ(o.rc, RC_FAILED);
        if (api == Api::kTraverser) {
          EXPECT_EQ(o.lastError, XPERR_ACCESS_DENIED);
        }
        EXPECT_EQ(ReadFile(target), kOld);
        EXPECT_FALSE(fs::exists(dir / "new.xml"));
      });
}

// A symbolic link keeps pointing at the file it names, which gets the text.
TEST_F(SaveKeepsFile, SymbolicLinksStay) {
  ForEachApiAndCaller(
      {Caller::kRoot, Caller::kUser},
      [](const fs::path& dir) {
        ::chown(dir.c_str(), kUser, kUserGroup);
        fs::create_directory(dir / "real");
        ::chown((dir / "real").c_str(), kUser, kUserGroup);
        Plant(dir / "real" / "doc.xml", 0644, kUser, kUserGroup);
        fs::create_symlink("real/doc.xml", dir / "link.xml");
        return dir / "link.xml";
      },
      [&](const fs::path& dir, const fs::path& target, Outcome o, Api) {
        EXPECT_EQ(o.rc, RC_OK);
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_EQ(fs::read_symlink(target), "real/doc.xml");
        EXPECT_EQ(ReadFile(dir / "real" / "doc.xml"), saved_);
      });
}

// The file system fills up while writing through a hard-linked file (a file
// size limit makes the write fail as a full disk does): the old content is
// whole again, under both names.
TEST_F(SaveKeepsFile, AFailedWriteThroughLeavesTheOldContent) {
  std::string big = "<cmd>";
  while (big.size() < 3 * 4096) big += "<item>value</item>";
  big += "</cmd>";
  uint32_t code = 99;
  HTVXDOC large = CreateDocByBin(reinterpret_cast<const uint8_t*>(big.data()), big.size(), 0, &code);
  ASSERT_EQ(code, RC_OK);
  const fs::path dir = folder_.path() / "full";
  fs::create_directory(dir);
  // The old content spans part of what the new one writes before failing.
  std::string old = std::string(4096 + 100, 'o');
  std::ofstream(dir / "doc.xml", std::ios::binary) << old;
  fs::create_hard_link(dir / "doc.xml", dir / "twin.xml");
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = limit;
  small.rlim_cur = 2 * 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const uint32_t rc = Save(large, U16((dir / "doc.xml").string()).c_str());
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  DeleteDoc(large);
  EXPECT_EQ(rc, RC_FAILED);
  EXPECT_EQ(ReadFile(dir / "doc.xml"), old);
  EXPECT_EQ(ReadFile(dir / "twin.xml"), old);
}

}  // namespace
}  // namespace tvx::test
