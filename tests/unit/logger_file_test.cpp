// The default logger, loaded from the build like the dispatch loads it: the
// line it writes, escaping, the level filter, rotation and concurrent writers.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/logger_config.h"
#include "platform/module_path.h"
#include "tests/support/capture.h"

namespace tvx::log {
namespace {

namespace fs = std::filesystem;
using test::U16;
using test::Utf8;

// Drives the built logger through its exported alWrite function, then reads the log files back
// from disk, so results are judged by the bytes written. The fixture loads the library, makes a
// scratch folder and fills one LoggerConfig. A test edits that config between calls, and Write
// passes its address each time, which is how a change reaches the next record. Lines and Split
// turn files back into records and fields; Split keeps empty pieces, so a text ending in its
// separator yields an empty last piece.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + sep.size())
    out.push_back(s.substr(start, at - start));
  out.push_back(s.substr(start));
  return out;
}

// A path that cannot be opened gives no lines and no error, so a test that needs the file has to
// check the count. A last line without a line end is still returned.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Googletest makes a new fixture object for each test, so config edits stay within one test. It
// also calls TearDown after a skipped or failed SetUp, which is why handle_ and dir_ are tested
// there first.
class DefaultLogger : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t exe[4096];
    ASSERT_TRUE(platform::GetExecutablePath(exe, 4096));
    // With the executable at build/tests/name, two parent steps lead to build. The capture logger
    // beside the tests has the same file name, so the full path decides which one is loaded.
    fs::path lib = fs::path(Utf8(exe)).parent_path().parent_path() / "logger" / "libzyrkalLogger.so";
    if (!fs::exists(lib)) GTEST_SKIP() << "default logger not built at " << lib;
    handle_ = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    write_ = reinterpret_cast<AlWriteFn>(::dlsym(handle_, "alWrite"));
    ASSERT_NE(write_, nullptr);
    dir_ = fs::temp_directory_path() / ("tvx_logger_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "app.log").string();
    // Zeroing also ends the text fields not set below, such as both separators; tests that leave
    // those alone expect tabs and line ends.
    std::memset(&config_, 0, sizeof config_);
    SetText(config_.path, log_);
    SetText(config_.level, "ewi");
    SetText(config_.AppId, "app-1");
    config_.maxsize = 1 << 30;
    config_.rotation = 2;
  }
  void TearDown() override {
    if (handle_) ::dlclose(handle_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // N comes from the array, so one helper serves fields of different lengths. Text must be shorter
  // than N to leave room for the terminator. Clearing the field first removes an older tail: "e"
  // copied over "ewi" would otherwise still read "ewi".
  template <size_t N>
  static void SetText(char16_t (&field)[N], const std::string& text) {
    std::u16string t = U16(text);
    ASSERT_LT(t.size(), N);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, t.data(), t.size() * sizeof(char16_t));
  }
  // Records go to a file of this name from now on. (A log removed under
  // the logger is followed only within a second.)
  void UseNewLog(const std::string& name) {
    log_ = (dir_ / (name + ".log")).string();
    SetText(config_.path, log_);
  }
  int32_t Write(const std::u16string& message, uint16_t level = 101, int32_t code = 0) {
    return write_("tarvex/tarvex", 77, &config_, u"comlib", u"libzyrkaltarvex.so", code, level,
                  message.c_str());
  }

  void* handle_ = nullptr;
  AlWriteFn write_ = nullptr;
  fs::path dir_;
  std::string log_;
  LoggerConfig config_;
};

TEST_F(DefaultLogger, OneLineWithEveryField) {
  // As an unsigned 32-bit number the code is 4294967296 - 2147467259 = 2147500037, which is
  // 0x80004005, the form expected in the ninth field. U+00E9 is expected as its two UTF-8 bytes.
  ASSERT_EQ(Write(u"Bad parameter. [0x0000000000000000] caf\u00e9", 101, -2147467259), 0);
  auto lines = Lines(log_);
  ASSERT_EQ(lines.size(), 1u);
  auto f = Split(lines[0], "\t");
  ASSERT_EQ(f.size(), 10u) << lines[0];
  EXPECT_EQ(f[0].size(), 24u) << f[0];  // 2024-05-01T12:34:56.789Z
  EXPECT_EQ(f[0][10], 'T');
  EXPECT_EQ(f[0][19], '.');
  EXPECT_EQ(f[1], std::to_string(::getpid()));
  EXPECT_FALSE(f[2].empty());
  EXPECT_EQ(f[3], "app-1");
  EXPECT_EQ(f[4], "comlib");
  EXPECT_EQ(f[5], "libzyrkaltarvex.so");
  EXPECT_EQ(f[6], "tarvex/tarvex:77");
  EXPECT_EQ(f[7], "ERROR");
  EXPECT_EQ(f[8], "0x80004005");
  EXPECT_EQ(f[9], "Bad parameter. [0x0000000000000000] caf\xC3\xA9");
}

// Messages are written first and then matched by position, so an unescaped line end would raise
// the line count and an unescaped tab the field count. A surrogate without its partner has no
// UTF-8 form and must appear as an escape.
TEST_F(DefaultLogger, ControlCharactersAndSeparatorsAreEscaped) {
  const struct {
    std::u16string message;
    const char* want;
  } cases[] = {
      {u"line1\nFAKE\tRECORD", "line1\\nFAKE\\tRECORD"},
      {u"cr\r bell\u0007 del\u007f", "cr\\r bell\\u0007 del\\u007F"},
      {u"back\\slash", "back\\\\slash"},
      {u"ls\u2028ps\u2029c1\u0085", "ls\\u2028ps\\u2029c1\\u0085"},
      {u"lone \xD800 surrogate, pair \U0001F600", "lone \\uD800 surrogate, pair \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) ASSERT_EQ(Write(c.message), 0);
  auto lines = Lines(log_);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    auto f = Split(lines[i], "\t");
    ASSERT_EQ(f.size(), 10u) << lines[i];
    EXPECT_EQ(f[9], cases[i].want);
  }

  // Custom separators: the same characters in a message cannot split it.
  UseNewLog("separators");
  SetText(config_.FieldSep, "|");
  SetText(config_.RecordSep, "~\n");
  ASSERT_EQ(Write(u"a|b~c"), 0);
  std::ifstream in(log_, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  auto records = Split(all, "~\n");
  ASSERT_EQ(records.size(), 2u) << all;  // one record and the empty rest
  auto f = Split(records[0], "|");
  ASSERT_EQ(f.size(), 10u) << records[0];
  EXPECT_EQ(f[9], "a\\u007Cb\\u007Ec");
}

// The letters e, w and i admit levels 101, 100 and 105, in either letter case and any order. The
// set holds distinct level names, so the size check also catches a name outside these three. When
// nothing is written, Lines simply gives an empty list.
TEST_F(DefaultLogger, LevelLettersFilterRecords) {
  const struct {
    const char* letters;
    bool error, warning, info;
  } cases[] = {
      {"e", true, false, false},  {"", true, false, false},   {"w", false, true, false},
      {"i", false, false, true},  {"EWI", true, true, true},  {"we", true, true, false},
      {"x", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    UseNewLog(std::string("level-") + c.letters);
    SetText(config_.level, c.letters);
    Write(u"error", 101);
    Write(u"warning", 100);
    Write(u"info", 105);
    Write(u"other level", 7);
    std::set<std::string> levels;
    for (const auto& line : Lines(log_)) levels.insert(Split(line, "\t")[7]);
    EXPECT_EQ(levels.count("ERROR") == 1, c.error);
    EXPECT_EQ(levels.count("WARNING") == 1, c.warning);
    EXPECT_EQ(levels.count("INFO") == 1, c.info);
    EXPECT_EQ(levels.size(), size_t{c.error} + c.warning + c.info);
  }
}

// At roughly a hundred bytes a line, 600 bytes hold about five records, so forty writes rotate
// several times. Rotation 2 must leave .1 and .2 but no .3; rotation 0 leaves no numbered file.
TEST_F(DefaultLogger, RotatesAtMaxSizeKeepingOldFiles) {
  const struct {
    uint32_t rotation;
  } cases[] = {{2}, {1}, {0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    UseNewLog("rotation-" + std::to_string(c.rotation));
    config_.maxsize = 600;
    config_.rotation = c.rotation;
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Write(u"record " + U16(std::to_string(i))), 0);
    for (uint32_t n = 1; n <= c.rotation; ++n) EXPECT_TRUE(fs::exists(log_ + "." + std::to_string(n)));
    EXPECT_FALSE(fs::exists(log_ + "." + std::to_string(c.rotation + 1)));
    std::vector<std::string> kept;
    // The highest number is the oldest file, so counting down and adding the current log last
    // restores writing order. With rotation 0 the loop does not run; otherwise it ends at 0,
    // before n could wrap.
    for (uint32_t n = c.rotation; n >= 1; --n)
      for (auto& l : Lines(log_ + "." + std::to_string(n))) kept.push_back(l);
    for (auto& l : Lines(log_)) kept.push_back(l);
    for (const std::string& file : {log_, log_ + ".1", log_ + ".2"}) {
      if (fs::exists(file)) {
        EXPECT_LE(fs::file_size(file), 600u);
      }
    }
    // The newest records survive, in order, each whole.
    ASSERT_FALSE(kept.empty());
    for (size_t i = 0; i < kept.size(); ++i) {
      auto f = Split(kept[i], "\t");
      ASSERT_EQ(f.size(), 10u);
      // The survivors must be the last records written: with 12 kept, the first is record 40 - 12
      // = 28 and the last is 39.
      EXPECT_EQ(f[9], "record " + std::to_string(40 - kept.size() + i));
    }
  }
}

// Between askings of the file's size the logger counts its own records;
// others' changes are seen within eight records, and a rotation is made
// only on the size asked of the file.
TEST_F(DefaultLogger, RotationGoesByTheFilesOwnSize) {
  config_.maxsize = 600;
  // In the first case five lines bring the log near 600 bytes, but it is emptied before the sixth,
  // so a rotation based on the logger's own tally would be wrong. In the second the other writer
  // adds 699 + 1 = 700 bytes, and eight more records must be enough to notice.
  const struct {
    const char* what;
    int before;  // records written first
    std::function<void(const std::string&)> other;
    int after;  // records written then
    bool rotated;
  } cases[] = {
      {"emptied by someone else near the limit", 5,
       [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, 1, false},
      {"grown past the limit by another writer", 1,
       [](const std::string& p) { std::ofstream(p, std::ios::app) << std::string(699, 'y') << "\n"; },
       8, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseNewLog("size" + std::to_string(++n));
    for (int i = 0; i < c.before; ++i) ASSERT_EQ(Write(u"before"), 0);
    c.other(log_);
    for (int i = 0; i < c.after; ++i) ASSERT_EQ(Write(u"after"), 0);
    EXPECT_EQ(fs::exists(log_ + ".1"), c.rotated);
    for (const auto& line : Lines(log_)) EXPECT_EQ(Split(line, "\t")[9], "after");
  }
}

// The 40,000 messages are distinct, so equal counts of lines and set entries show that none was
// lost or doubled. The threads ignore the result of Write, as a lost record shows in the line
// count.
TEST_F(DefaultLogger, FourThreadsTimesTenThousandRecords) {
  constexpr int kThreads = 4, kPerThread = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i)
        Write(u"t" + U16(std::to_string(t)) + u" n" + U16(std::to_string(i)), 101, t);
    });
  for (auto& th : threads) th.join();
  auto lines = Lines(log_);
  ASSERT_EQ(lines.size(), size_t{kThreads} * kPerThread);
  std::set<std::string> messages;
  for (const auto& line : lines) {
    auto f = Split(line, "\t");
    ASSERT_EQ(f.size(), 10u) << line;
    messages.insert(f[9]);
  }
  EXPECT_EQ(messages.size(), lines.size());
}

TEST_F(DefaultLogger, ProcessesShareAndRotateOneFile) {
  config_.maxsize = 20000;
  // The 4,500 lines of about a hundred bytes fill some 23 files of 20,000 bytes, well below this
  // number.
  config_.rotation = 100;  // enough to keep every record of this test
  constexpr int kProcesses = 3, kPerProcess = 1500;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit: returning from the test body would run TearDown and
    // delete the folder the other processes still write to.
    if (pid == 0) {
      for (int i = 0; i < kPerProcess; ++i)
        Write(u"p" + U16(std::to_string(p)) + u" n" + U16(std::to_string(i)));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> messages;
  size_t lines = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    for (const auto& line : Lines(entry.path().string())) {
      auto f = Split(line, "\t");
      ASSERT_EQ(f.size(), 10u) << line;
      messages.insert(f[9]);
      ++lines;
    }
  EXPECT_EQ(lines, size_t{kProcesses} * kPerProcess);
  EXPECT_EQ(messages.size(), lines);
}

// What another local user could plant under the log's name is never written:
// the record is dropped and the call answers failure at once.
TEST_F(DefaultLogger, PlantedFilesUnderTheLogNameAreNeverWritten) {
  ::alarm(60);  // a blocking open would hang here: fail instead
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "victim\n";
  int reader = -1;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"FIFO without a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"FIFO with a reader",
       [&](const fs::path& p) {
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         // O_NONBLOCK lets a FIFO open for reading without a writer. With this reader in place
         // even a non-blocking open for writing succeeds, so the logger cannot rely on a failed
         // open to refuse this case.
         reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
       }},
      {"symbolic link to a file", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"symbolic link to nothing", [&](const fs::path& p) { fs::create_symlink(dir_ / "made.txt", p); }},
      {"hard link to a file", [&](const fs::path& p) { fs::create_hard_link(victim, p); }},
      {"another user's file",
       [&](const fs::path& p) {
         std::ofstream(p) << "";
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         } else {
           fs::create_hard_link(p, dir_ / "second-name");  // refused just the same
         }
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path planted = dir_ / ("planted" + std::to_string(++n) + ".log");
    c.plant(planted);
    SetText(config_.path, planted.string());
    EXPECT_NE(Write(u"must not land"), 0);
    if (reader >= 0) {
      char buf[64];
      // Zero means that no writer is connected and -1 that nothing could be read; a positive count
      // would mean the message got through.
      EXPECT_LE(::read(reader, buf, sizeof buf), 0);
      ::close(reader);
      reader = -1;
    }
  }
  ::alarm(0);
  EXPECT_EQ(Lines(victim.string()), std::vector<std::string>{"victim"});
  EXPECT_FALSE(fs::exists(dir_ / "made.txt"));
}

// A change under the logger is seen by the next record, as if the log were
// opened anew for it: a removed or renamed log is made anew, one given a
// second name is no longer written.
TEST_F(DefaultLogger, ChangesToTheOpenLogAreSeenByTheNextRecord) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
    bool written;  // the next record, to a (new) file at the path
  } cases[] = {
      {"removed", [](const std::string& p) { fs::remove(p); }, true},
      {"renamed away", [](const std::string& p) { fs::rename(p, p + ".away"); }, true},
      {"replaced by another file",
       [](const std::string& p) {
         // The rename puts a different, empty file at the same path, so a descriptor kept on the
         // old file would miss the one checked below.
         std::ofstream(p + ".new") << "";
         fs::rename(p + ".new", p);
       },
       true},
      {"given a second name", [](const std::string& p) { fs::create_hard_link(p, p + ".second"); },
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseNewLog("changed" + std::to_string(++n));
    ASSERT_EQ(Write(u"before"), 0);
    c.change(log_);
    EXPECT_EQ(Write(u"after") == 0, c.written);
    const auto lines = Lines(log_);
    if (c.written) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(Split(lines[0], "\t")[9], "after");
    } else {
      EXPECT_EQ(lines.size(), 1u);  // only "before"
    }
  }
}

// A umask of 022 turns a 0666 creation into 0644, so the 0600 expected first must come from the
// logger. The mode is then set to 0640, which the file made by a rotation has to take over.
TEST_F(DefaultLogger, ANewLogIsPrivateAndRotationKeepsItsMode) {
  const mode_t mask = ::umask(022);
  ASSERT_EQ(Write(u"first"), 0);
  EXPECT_EQ(fs::status(log_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(::chmod(log_.c_str(), 0640), 0);
  config_.maxsize = 400;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Write(u"record " + U16(std::to_string(i))), 0);
  ::umask(mask);
  ASSERT_TRUE(fs::exists(log_ + ".1"));
  struct stat st {};
  ASSERT_EQ(::stat(log_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A full file system (a file size limit here) tears no record: the part a
// short write left is cut off, so the next record starts a line of its own.
TEST_F(DefaultLogger, ARecordIsWrittenWholeOrNotAtAll) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. When it is
  // ignored, the write comes back short or fails instead.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The hard limit stays as it was, so even an unprivileged process can raise the soft one again
  // afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int written = 0, refused = 0;
  for (int i = 0; i < 20; ++i) (Write(u"record " + U16(std::to_string(i))) == 0 ? written : refused)++;
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_GT(written, 0);
  EXPECT_GT(refused, 0);
  EXPECT_LE(fs::file_size(log_), 1000u);
  ASSERT_EQ(Write(u"after the disk filled"), 0);
  const auto lines = Lines(log_);
  // Refused records must leave nothing behind: with 9 written and 11 refused, the file holds 10
  // lines after the last write.
  ASSERT_EQ(lines.size(), static_cast<size_t>(written) + 1);
  for (const auto& line : lines) EXPECT_EQ(Split(line, "\t").size(), 10u) << line;
  EXPECT_EQ(Split(lines.back(), "\t")[9], "after the disk filled");
}

// A separator that a line shows unescaped (the escape alphabet, hex codes,
// the time's and file:line's punctuation) is refused for the default, so a
// message can never forge a record or a field.
TEST_F(DefaultLogger, SeparatorsFromTheEscapeAlphabetAreRefused) {
  // The used columns name the separators the file must really show. One can be refused alone: "|"
  // with "5" keeps the first and falls back to a line end for the second. Two that share a
  // character are both refused.
  const struct {
    const char* field;
    const char* record;
    const char* usedField;
    const char* usedRecord;
  } cases[] = {
      {"|", "~\n", "|", "~\n"}, {"n", "\n", "\t", "\n"}, {"\t", "n", "\t", "\n"},
      {"\\", ";", "\t", ";"},  {"A", ";", "\t", ";"},     {"|", "5", "|", "\n"},
      {":", "\n", "\t", "\n"}, {"-.", "\n", "\t", "\n"}, {";", ";", "\t", "\n"},
      {"|", "|\n", "\t", "\n"},
  };
  const std::u16string message =
      u"forged\n2024-01-01T00:00:00.000Z\t1\t2\tapp\\n;5A:-.|~\u2028 end";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("FieldSep [") + c.field + "] RecordSep [" + c.record + "]");
    const std::string path = (dir_ / ("sep" + std::to_string(++n) + ".log")).string();
    SetText(config_.path, path);
    SetText(config_.FieldSep, c.field);
    SetText(config_.RecordSep, c.record);
    ASSERT_EQ(Write(message), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    const auto records = Split(all, c.usedRecord);
    ASSERT_EQ(records.size(), 2u) << all;  // one record and the empty rest
    EXPECT_EQ(records[1], "");
    EXPECT_EQ(Split(records[0], c.usedField).size(), 10u) << records[0];
  }
}

// Each bad place has to give a nonzero answer. A missing folder is one of them, so callers must
// create the log's folder beforehand. A null config is refused in the same way.
TEST_F(DefaultLogger, UnwritablePlacesFailQuietly) {
  std::ofstream(dir_ / "plain") << "x";
  const std::string cases[] = {(dir_ / "plain" / "app.log").string(),  // below a regular file
                               (dir_ / "missing" / "app.log").string(), dir_.string(), ""};
  for (const auto& path : cases) {
    SetText(config_.path, path);
    EXPECT_NE(Write(u"lost"), 0) << path;
  }
  EXPECT_NE(write_("f", 1, nullptr, u"c", u"m", 0, 101, u"no config"), 0);
}

}  // namespace
}  // namespace tvx::log
