// The dispatch of records to the logger: configuration from defaults,
// razerer.ini and the environment variable, the process filter and the
// logger's location. Records arrive in the capture logger next to this
// executable. Every test here writes razerer.ini beside the test executables
// only for its own duration.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "logging/logger_config.h"
#include "logging/logging_settings.h"
#include "platform/module_path.h"
#include "tests/support/capture.h"

namespace tvx::log {
namespace {

namespace fs = std::filesystem;
using test::U16;
using test::Utf8;

// Checks how WriteLog builds the LoggerConfig for a record and finds the logger library, by
// decoding the config that arrived with the record. A test sets the inputs, which are razerer.ini,
// environment variables and a hive file, and then calls LogOne, which logs one probe and answers
// its config, or nothing if no record came through. These inputs and the captured records belong
// to the whole process, so SetUp and TearDown reset them around each test. Log paths are compared
// as text, so no log has to exist there.
std::string ExecutableDir() {
  char16_t exe[4096];
  EXPECT_TRUE(platform::GetExecutablePath(exe, 4096));
  return fs::path(Utf8(exe)).parent_path().string();
}

struct Decoded {
  std::string path, appId, fieldSep, recordSep, level;
  uint64_t maxsize = 0;
  uint32_t rotation = 0;
  GetEnvFieldCallbackFn callback = nullptr;
};

// A size other than that of LoggerConfig answers the empty Decoded, whose fields then fail the
// caller's comparisons. The bytes are copied into a local because a byte vector need not be
// aligned for the wider members.
Decoded Decode(const std::vector<unsigned char>& bytes) {
  Decoded d;
  if (bytes.size() != sizeof(LoggerConfig)) return d;
  LoggerConfig c;
  std::memcpy(&c, bytes.data(), sizeof c);
  d.path = Utf8(c.path);
  d.appId = Utf8(c.AppId);
  d.fieldSep = Utf8(c.FieldSep);
  d.recordSep = Utf8(c.RecordSep);
  d.level = Utf8(c.level);
  d.maxsize = c.maxsize;
  d.rotation = c.rotation;
  d.callback = c.GetEnvFieldCallback;
  return d;
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    exeDir_ = ExecutableDir();
    ini_ = exeDir_ + "/razerer.ini";
    // This must come before TMPDIR is set below, because temp_directory_path reads that variable.
    // Afterwards the default log path and relative log names resolve into this folder, where Tmp
    // expects them.
    scratch_ = fs::temp_directory_path() / ("tvx_dispatch_" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    hive_ = (scratch_ / "hklm.ini").string();
    ::unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING");
    ::setenv("ZYRKAL_HKLM_FILE", hive_.c_str(), 1);
    ::setenv("TMPDIR", scratch_.c_str(), 1);
    test::ClearRecords();
  }
  void TearDown() override {
    ::unlink(ini_.c_str());
    ::unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING");
    ::unsetenv("ZYRKAL_HKLM_FILE");
    ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(scratch_, ec);
    test::ClearRecords();
  }

  // Written beside and renamed over, as editors and deploy tools do.
  static void WriteFile(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    std::ofstream(temp, std::ios::binary) << text;
    // The temporary stream above is closed at the end of its statement, so the text is complete
    // before the rename. Both names are in one folder, so the rename replaces the old file in one
    // step and a reader finds either version whole.
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
  }
  void WriteIni(const std::string& text) { WriteFile(ini_, text); }
  static void SetVariable(const char* value) {
    ::setenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING", value, 1);
  }

  // Writes one record; answers its configuration, or nothing when it was lost.
  std::optional<Decoded> LogOne() {
    // Without this, a record left from earlier use of the capture would be counted and could be
    // decoded in place of the probe.
    test::ClearRecords();
    WriteLog("tarvex/tarvex", 42, LOG_ERROR, -2147467259, u"probe %d", 1);
    auto records = test::TakeRecords();
    if (records.empty()) return std::nullopt;
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, u"probe 1");
    return Decode(records[0].config);
  }

  std::string Tmp(const char* name) const { return (scratch_ / name).string(); }

  std::string exeDir_, ini_, hive_;
  fs::path scratch_;
};

TEST_F(Dispatch, DefaultsWithoutIniOrVariable) {
  auto c = LogOne();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path, Tmp("obrix_kt_diziravo_comlib.log"));
  EXPECT_EQ(c->level, "e");
  EXPECT_EQ(c->appId, "");
  EXPECT_EQ(c->fieldSep, "");
  EXPECT_EQ(c->recordSep, "");
  // This is 25 * 1024 * 1024 bytes.
  EXPECT_EQ(c->maxsize, 26214400u);
  EXPECT_EQ(c->rotation, 2u);
  EXPECT_EQ(c->callback, &CopyFirstEnvField);
}

TEST_F(Dispatch, IniSettingsAreReadInEveryCase) {
  ::setenv("TVX_LOG_BASE", scratch_.c_str(), 1);
  // The cases share the expected values below and differ in path and letter case. In the first,
  // the variable is expanded and "x/.." is removed, although no folder x exists in the scratch
  // folder. The separator "abc" is expected back as "ab", cut to two characters.
  const struct {
    const char* name;
    std::string ini;
    std::string path;
  } cases[] = {
      {"every key", "[logging]\nlevel=ewi\nAppId=tool-7\npath=%TVX_LOG_BASE%/x/../app.log\n"
                    "maxsize=1000\nrotation=5\nFieldSep=abc\nRecordSep=;\n",
       Tmp("app.log")},
      // Without "path" (or with one equal to the default in another letter
      // case) the other keys still count.
      {"no path", "[LOGGING]\nLevel=ewi\nappid=tool-7\nMAXSIZE=1000\nrotation=5\n"
                  "fieldsep=abc\nrecordsep=;\n",
       Tmp("obrix_kt_diziravo_comlib.log")},
      {"same path", "[logging]\nlevel=ewi\nAppId=tool-7\npath=" + Tmp("OBRIX_KT_DIZIRAVO_COMLIB.LOG") +
                        "\nmaxsize=1000\nrotation=5\nFieldSep=abc\nRecordSep=;\n",
       Tmp("OBRIX_KT_DIZIRAVO_COMLIB.LOG")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WriteIni(k.ini);
    auto c = LogOne();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->path, k.path);
    EXPECT_EQ(c->level, "ewi");
    EXPECT_EQ(c->appId, "tool-7");
    EXPECT_EQ(c->maxsize, 1000u);
    EXPECT_EQ(c->rotation, 5u);
    EXPECT_EQ(c->fieldSep, "ab");
    EXPECT_EQ(c->recordSep, ";");
  }
  ::unsetenv("TVX_LOG_BASE");
}

TEST_F(Dispatch, ChangesAreSeenByTheNextRecord) {
  WriteIni("[logging]\nlevel=w\n");
  // The probe is an error record, yet it arrives under level "w": the dispatch passes the letters
  // on in the config and leaves filtering by level to the logger.
  EXPECT_EQ(LogOne()->level, "w");
  WriteIni("[logging]\nlevel=i\n");
  EXPECT_EQ(LogOne()->level, "i");
  // Rewritten in place, same size, at once: still seen.
  std::ofstream(ini_, std::ios::trunc) << "[logging]\nlevel=e\n";
  EXPECT_EQ(LogOne()->level, "e");
  ::unlink(ini_.c_str());
  EXPECT_EQ(LogOne()->level, "e");
  SetVariable("1,first.log");
  EXPECT_EQ(LogOne()->path, Tmp("first.log"));
  SetVariable("1,second.log");
  EXPECT_EQ(LogOne()->path, Tmp("second.log"));
}

TEST_F(Dispatch, BadIniFilesGiveTheDefaults) {
  std::string binary;
  // The bytes are the same on each run: 11, 48, 85 and so on. As 37 is odd, 256 steps visit each
  // byte value once, so the 2,048 bytes include zeros, line ends and brackets.
  for (int i = 0; i < 2048; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  for (const std::string& text : {std::string(), binary, std::string("[logging\npath")}) {
    WriteIni(text);
    auto c = LogOne();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->path, Tmp("obrix_kt_diziravo_comlib.log"));
    EXPECT_EQ(c->maxsize, 26214400u);
  }
}

TEST_F(Dispatch, PathsThatDoNotFitLoseTheRecord) {
  // Two kinds of excess are told apart. The INI value with the variable is short, but expands to 1
  // + 300 + 6 = 307 characters, and the record is lost. A literal value of 401 characters is cut
  // to 259 while it is read and still used.
  std::string longValue(300, 'd');
  ::setenv("TVX_LONG_DIR", longValue.c_str(), 1);
  WriteIni("[logging]\npath=/%TVX_LONG_DIR%/x.log\n");
  EXPECT_FALSE(LogOne());
  WriteIni("[logging]\npath=/" + std::string(400, 'p') + "\n");  // cut to 259, still a path
  auto c = LogOne();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path.size(), 259u);
  ::unlink(ini_.c_str());
  SetVariable(("1,/" + std::string(300, 'v')).c_str());
  EXPECT_FALSE(LogOne());
  ::unsetenv("TVX_LONG_DIR");
}

TEST_F(Dispatch, VariableOverridesPathAndFiltersProcesses) {
  WriteIni("[logging]\npath=/from/ini.log\n");
  // The second field is the log and the fields after it name the processes that may write. An
  // empty list or "*" admits this one; otherwise a name must match in any letter case. The table
  // therefore depends on this executable being called logging_dispatch_test.
  const struct {
    const char* value;
    bool written;
    std::string path;
  } cases[] = {
      {"", true, "/from/ini.log"},
      {"1", true, "/from/ini.log"},
      {"1,", true, "/from/ini.log"},  // an empty log field changes nothing
      {"1,my.log", true, Tmp("my.log")},
      {"1,/x/my.log", true, "/x/my.log"},
      {"1,my.log,*,tool", true, Tmp("my.log")},
      {"1,my.log,", true, Tmp("my.log")},
      {"1,my.log,tool,other", false, ""},
      {"1,my.log,tool,LOGGING_DISPATCH_TEST", true, Tmp("my.log")},
      {"1,my.log,logging_dispatch_test.exe", false, ""},  // names are compared without extension
      {",,Logging_Dispatch_Test", true, "/from/ini.log"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    SetVariable(k.value);
    auto c = LogOne();
    ASSERT_EQ(c.has_value(), k.written);
    if (c) {
      EXPECT_EQ(c->path, k.path);
    }
  }
}

TEST_F(Dispatch, CopyFirstEnvFieldReadsTheVariableAfresh) {
  char16_t buf[8];
  // The capacity counts the terminator: seven characters fit into 8, eight do not and give 0 with
  // an empty text. An empty first field, as in ",x", still succeeds, whereas an empty or unset
  // variable answers 0.
  const struct {
    const char* value;  // null: unset
    uint64_t capacity;
    int32_t result;
    const char* text;
  } cases[] = {
      {"1", 8, 1, "1"},         {"abc,my.log,tool", 8, 1, "abc"}, {",x", 8, 1, ""},
      {"abcdefgh", 8, 0, ""},   {"abcdefg", 8, 1, "abcdefg"},     {"", 8, 0, ""},
      {nullptr, 8, 0, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value ? k.value : "(unset)");
    if (k.value) SetVariable(k.value);
    else ::unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING");
    // The filler makes sure that an empty result was written by the call, on failure too, and is
    // not left from the case before.
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(CopyFirstEnvField(buf, k.capacity), k.result);
    EXPECT_EQ(Utf8(buf), k.text);
  }
  SetVariable("1");
  buf[0] = u'#';
  EXPECT_EQ(CopyFirstEnvField(buf, 0), 0);
  EXPECT_EQ(buf[0], u'#');  // untouched
  EXPECT_EQ(CopyFirstEnvField(nullptr, 8), 0);
}

TEST_F(Dispatch, LoggerLocationFromIniAndRegistry) {
  // A directory holding a "logger" without alWrite: the C library itself.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &info), 0);
  fs::create_directories(scratch_ / "noentry");
  fs::create_symlink(info.dli_fname, scratch_ / "noentry" / "libzyrkalLogger.so");
  // A directory below this one that holds the capture logger under a link.
  std::string sub = "tvx_sub_" + std::to_string(::getpid());
  fs::create_directories(exeDir_ + "/" + sub);
  fs::create_symlink(exeDir_ + "/libzyrkalLogger.so", exeDir_ + "/" + sub + "/libzyrkalLogger.so");
  const std::string key = "[zyrkalLogger.dll]\nkey=SOFTWARE\\Zyrkal\\Logger\nname=Location\n";
  // A location found in the registry replaces the [library] one, even if it leads nowhere. A value
  // of the wrong type, one too long, a section without a name key or an absent hive makes the
  // dispatch use [library] instead. A [library] folder that is missing or has no alWrite loses the
  // record, with no second try beside the INI.
  const struct {
    const char* name;
    std::string ini, hive;
    bool written;
  } cases[] = {
      {"library is this directory", "[library]\nzyrkalLogger.dll=" + exeDir_ + "\n", "", true},
      {"library is a file in it", "[library]\nzyrkalLogger.dll=" + exeDir_ + "/libzyrkalLogger.so\n", "", true},
      {"relative library", "[library]\nzyrkalLogger.dll=" + sub + "\n", "", true},
      {"relative with dots", "[library]\nzyrkalLogger.dll=./" + sub + "/../" + sub + "\n", "", true},
      {"no library key: the INI's directory", "[library]\n", "", true},
      {"missing directory", "[library]\nzyrkalLogger.dll=/nonexistent/dir\n", "", false},
      {"no alWrite", "[library]\nzyrkalLogger.dll=" + Tmp("noentry") + "\n", "", false},
      {"registry wins", key + "[library]\nzyrkalLogger.dll=" + Tmp("noentry") + "\n",
       "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:" + exeDir_ + "\n", true},
      {"registry to nowhere", key + "[library]\nzyrkalLogger.dll=" + exeDir_ + "\n",
       "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:/nonexistent\n", false},
      {"expandable value is not used", key + "[library]\nzyrkalLogger.dll=" + exeDir_ + "\n",
       "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_EXPAND_SZ:/nonexistent\n", true},
      {"value too long", key + "[library]\nzyrkalLogger.dll=" + exeDir_ + "\n",
       "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:/" + std::string(270, 'x') + "\n", true},
      {"key without name", "[zyrkalLogger.dll]\nkey=SOFTWARE\\Zyrkal\\Logger\n[library]\nzyrkalLogger.dll=" +
                               exeDir_ + "\n",
       "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:/nonexistent\n", true},
      {"no hive file", key + "[library]\nzyrkalLogger.dll=" + exeDir_ + "\n", "", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // An empty text stands for no hive file, so the one from the previous case has to go.
    if (k.hive.empty()) ::unlink(hive_.c_str());
    else WriteFile(hive_, k.hive);
    WriteIni(k.ini);
    EXPECT_EQ(LogOne().has_value(), k.written);
  }
  // This folder lies beside the test executables, where TearDown does not clean up. remove_all
  // deletes the link itself and leaves the capture logger it points to.
  fs::remove_all(exeDir_ + "/" + sub);
}

TEST_F(Dispatch, ThreadsLogAtOnce) {
  constexpr int kThreads = 4, kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i)
        WriteLog("tarvex/tarvex", 1, LOG_ERROR, t, u"thread %d record %d", t, i);
    });
  for (auto& th : threads) th.join();
  auto records = test::TakeRecords();
  ASSERT_EQ(records.size(), size_t{kThreads} * kPerThread);
  std::vector<int> seen(kThreads, 0);
  for (const auto& r : records) {
    // The code carries the thread's number and is used as an index below, so its range is checked
    // first. Each of the four counts must then reach 2,000, which a total of 8,000 alone would not
    // show.
    ASSERT_GE(r.code, 0);
    ASSERT_LT(r.code, kThreads);
    ++seen[r.code];
  }
  for (int n : seen) EXPECT_EQ(n, kPerThread);
}

}  // namespace
}  // namespace tvx::log
