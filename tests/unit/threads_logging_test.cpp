// Eight threads at once, each with documents of its own, through the flat and
// the traverser functions, each writing log records of its own as well. The
// records go through the real dispatch to the default logger
// (<build>/logger/libzyrkalLogger.so) into one log file, where every record
// must appear once and whole.
//
// The run needs a razerer.ini next to the executable naming that logger, so
// the test copies its own executable into a private folder with such a file
// and runs the copy there: the tests beside it in <build>/tests keep the
// capture logger. Under ThreadSanitizer (scripts/tsan.sh) the copy reports
// races through its exit status.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "logging/log.h"
#include "tests/unit/isolated_run.h"

#define TVX_LOG_UNIT "tests/threads"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;
constexpr int kRounds = 150;
constexpr char kImage[] =
    "<cmd><item id=\"1\">one</item><item id=\"2\">two</item></cmd>APPDATA";

std::atomic<int> g_wrongResults{0};

void Expect(bool ok) {
  if (!ok) g_wrongResults.fetch_add(1);
}

// One flat document: load, edit, select, write back, and one refused call.
void FlatRound(int thread, int round) {
  uint32_t code = 99;
  HTVXDOC doc = CreateDocByBin(reinterpret_cast<const uint8_t*>(kImage), sizeof kImage - 1, 1, &code);
  Expect(code == RC_OK);
  PNODE root = GetDocumentElement(doc, &code);
  const std::u16string value = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + thread)) +
                               u"r" + std::u16string(1, static_cast<char16_t>(u'a' + round % 26));
  PNODE added = CreateElementWithValue(root, u"added", value.c_str(), nullptr, round % 2, &code);
  Expect(SetAttribute(added, u"k", value.c_str()) == RC_OK);
  uint64_t count = 0;
  Expect(SelectNodes(doc, u"/cmd/*", nullptr, 0, &count) == RC_OK && count == 3);
  TVCHAR buf[16] = {};
  Expect(GetElementValue(added, buf, 16, &code) == value.size() && value == buf);
  const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
  std::vector<uint8_t> image(size);
  Expect(GetXMLandAppDataBin(doc, image.data(), size, &code) == size && code == RC_OK);
  Expect(GetDocumentElement(nullptr, &code) == nullptr && code == RC_BAD_PARAMETER);  // logs
  DeleteNode(added);
  DeleteNode(root);
  DeleteDoc(doc);
}

// One traverser document: navigate, modify, read, serialize, one refused call.
void TraverserRound(int thread) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  Expect(xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(kImage),
                     sizeof kImage - 1, nullptr) == RC_OK);
  HXPTRAVERSER items = xpGetChild(root, nullptr);
  Expect(xpListGetCount(items) == 2);
  std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + thread));
  XP_NODE_INFO child{};
  child.pName = name.data();
  child.pValue = name.data();
  Expect(xpModifyNode(items, &child, XP_MODIFY_ADD_CHILD) != nullptr);
  XP_NODE_INFO* info = nullptr;
  Expect(xpReadNode(root, &info) == RC_OK && info && info->numChildren == 2);
  HXPTRAVERSER selected = xpXPathSelectNodes(root, (u"//" + name).c_str(), nullptr);
  Expect(xpListGetCount(selected) == 1);
  uint8_t* buf = nullptr;
  uint64_t size = 0;
  Expect(xpSerializeDoc(doc, nullptr, &buf, &size, XP_SERIALIZE_IMAGE) == RC_OK && size > 0);
  Expect(xpModifyNode(root, nullptr, 0) == nullptr);  // logs an invalid operation
  xpCloseDoc(doc);
}

void Worker(int thread) {
  for (int round = 0; round < kRounds; ++round) {
    FlatRound(thread, round);
    TraverserRound(thread);
    TVX_LOG(::tvx::log::LOG_ERROR, thread, "threads marker thread=%d round=%d", thread, round);
  }
}

// The worker: runs only inside the copy made by the test below.
TEST(ThreadsWorker, EightThreadsUseTheirOwnDocumentsAndLogAtOnce) {
  if (!InIsolatedCopy()) GTEST_SKIP() << "runs inside ThreadsLogging";
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Worker, t);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_wrongResults.load(), 0);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

TEST(ThreadsLogging, EveryRecordOfEightThreadsIsInTheLogFileOnceAndWhole) {
  if (InIsolatedCopy()) GTEST_SKIP() << "the copy runs only the worker";
  const fs::path logger = DefaultLoggerPath();
  ASSERT_TRUE(fs::exists(logger)) << "build the default logger (target zyrkalLogger): " << logger;

  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path log = folder.path() / "threads.log";
  const std::string ini = "[logging]\nlevel=ewi\nmaxsize=0\npath=" + log.string() + "\n" +
                          "[library]\nzyrkalLogger.dll=" + logger.parent_path().string() + "\n";
  ASSERT_EQ(RunIsolatedCopy(folder.path(), ini, "ThreadsWorker.*"), 0) << "the worker copy failed";

  std::ifstream in(log, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no log file at " << log;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "the last record is cut";

  std::map<std::string, int> markers;
  size_t lines = 0, broken = 0;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    ++lines;
    const std::vector<std::string> f = SplitFields(line);
    const bool whole = f.size() == 10 && (f[7] == "ERROR" || f[7] == "WARNING" || f[7] == "INFO");
    if (!whole) {
      if (++broken <= 3) {
        ADD_FAILURE() << "broken record: " << line;
      }
      continue;
    }
    if (f[9].rfind("threads marker ", 0) == 0) ++markers[f[9]];
  }
  EXPECT_EQ(broken, 0u);
  int missing = 0, repeated = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      const auto it = markers.find("threads marker thread=" + std::to_string(t) +
                                   " round=" + std::to_string(r));
      if (it == markers.end()) ++missing;
      else if (it->second != 1) ++repeated;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(repeated, 0);
  EXPECT_EQ(markers.size(), static_cast<size_t>(kThreads * kRounds));
  // Each round also logs at least the two refused calls of the library.
  EXPECT_GE(lines, static_cast<size_t>(3 * kThreads * kRounds));
  std::printf("[threads] %d threads x %d rounds: %zu records in the log, %zu markers\n", kThreads,
              kRounds, lines, markers.size());
}

}  // namespace
}  // namespace tvx::test
