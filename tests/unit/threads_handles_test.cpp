// Node handles and the thread rule: any thread, one document (with its node
// handles) from one thread at a time. A document's proxies and handles live
// in storage of that document, so documents on different threads share
// none of it, and a document's handles may be released on another thread
// than the one that made them, also after DeleteDoc. Run under
// ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "include/zyrkaltarvex.h"

namespace {

constexpr char kWide[] = "<cmd><a/>t<b k=\"v\">x</b><!--c--><c><d/></c><e/></cmd>";

HTVXDOC Load() {
  uint32_t rc = 0;
  return CreateDocByBin(reinterpret_cast<const uint8_t*>(kWide), sizeof kWide - 1, 0, &rc);
}

std::u16string NameOf(PNODE node) {
  char16_t name[16] = {};
  uint32_t rc = 0;
  GetElementName(node, name, 16, &rc);
  return rc == RC_OK ? std::u16string(name) : u"?";
}

// Made, walked and deleted on one thread; read and released on another.
TEST(ThreadsHandles, HandlesOfADeletedDocumentAreReleasedOnAnotherThread) {
  std::vector<PNODE> listed(8, nullptr), walked;
  uint64_t stored = 0;
  std::thread maker([&] {
    HTVXDOC doc = Load();
    uint32_t rc = 0;
    PNODE root = GetDocumentElement(doc, &rc);
    GetAllChildElements(root, listed.data(), listed.size(), &stored, &rc);
    for (PNODE n = GetFirstChild(root, &rc); n != nullptr; n = GetNextSibling(n, &rc)) walked.push_back(n);
    RemoveElement(walked[1]);  // a detached subtree outlives the document too
    DeleteNode(root);
    DeleteDoc(doc);
  });
  maker.join();
  ASSERT_EQ(stored, 4u);
  std::thread releaser([&] {
    const std::u16string names[] = {u"a", u"b", u"c", u"e"};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(NameOf(listed[i]), names[i]);
      EXPECT_EQ(NameOf(walked.at(i)), names[i]);
    }
    for (PNODE h : listed) DeleteNode(h);
    for (PNODE h : walked) DeleteNode(h);
  });
  releaser.join();
}

// Eight threads walk, detach and release in documents of their own at once.
TEST(ThreadsHandles, DocumentsOnDifferentThreadsShareNoStorage) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        HTVXDOC doc = Load();
        uint32_t rc = 0;
        PNODE root = GetDocumentElement(doc, &rc);
        PNODE listed[4] = {};
        uint64_t stored = 0;
        GetAllChildElements(root, listed, 4, &stored, &rc);
        if (stored != 4) ++wrong;
        for (uint64_t i = 0; i < stored; i += 2) RemoveElement(listed[i]);
        uint64_t left = 0;
        if (GetAllChildElements(root, nullptr, 0, &left, &rc) != 2) ++wrong;
        if (round % 2 == 0) DeleteDoc(doc);  // handles released after the document...
        for (PNODE h : listed) DeleteNode(h);
        DeleteNode(root);
        if (round % 2 != 0) DeleteDoc(doc);  // ...or before it
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
