// Support of the node and element tests: exact record checks, and fault
// injection:
// - FaultyNode wraps a real engine node and makes chosen operations fail with
//   a chosen status (its child list can fail at one index), to reach the
//   engine-failure paths that a well-formed document never takes;
// - FailHandleAllocations makes the next handle allocations fail, to reach
//   the undo steps taken when no handle can be made.
// Include it in one source file per test executable: it replaces the
// nothrow operator new.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/tarvex_domnode.h"
#include "tests/support/capture.h"

namespace tvx::test {

// ---- handle allocation failures --------------------------------------------

inline int g_handleAllocationsAllowed = -1;  // -1: no injected failure
inline int g_handleAllocationsFailed = 0;

// From now on, the first `allowed` handle allocations succeed and every later
// one fails, until the guard ends.
class FailHandleAllocations {
 public:
  explicit FailHandleAllocations(int allowed = 0) {
    g_handleAllocationsAllowed = allowed;
    g_handleAllocationsFailed = 0;
  }
  ~FailHandleAllocations() { g_handleAllocationsAllowed = -1; }
  FailHandleAllocations(const FailHandleAllocations&) = delete;
  FailHandleAllocations& operator=(const FailHandleAllocations&) = delete;
  int failed() const { return g_handleAllocationsFailed; }
};

// ---- engine failures --------------------------------------------------------

enum class Op {
  NodeName, NodeType, ParentNode, FirstChild, NextSibling, ChildNodes, OwnerDocument,
  AppendChild, RemoveChild, ReplaceChild, CloneNode, SelectNodes, ListLength, ListItem,
};

// A child list whose length or item at one index fails.
class FaultyList final : public engine::NodeList {
 public:
  FaultyList(engine::NodeList* inner, std::set<Op> fail, engine::Status status, int64_t failAt)
      : inner_(inner), fail_(std::move(fail)), status_(status), failAt_(failAt) {}
  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }
  engine::Status GetLength(int64_t& length) noexcept override {
    if (fail_.count(Op::ListLength)) return status_;
    return inner_->GetLength(length);
  }
  engine::Status GetItem(int64_t index, engine::Ref<engine::Node>& item) noexcept override {
    if (fail_.count(Op::ListItem) && index == failAt_) return status_;
    return inner_->GetItem(index, item);
  }

 private:
  engine::Ref<engine::NodeList> inner_;
  std::set<Op> fail_;
  engine::Status status_;
  int64_t failAt_;
  int refs_ = 0;
};

class FaultyNode final : public engine::Node {
 public:
  using Status = engine::Status;
  template <class T>
  using Ref = engine::Ref<T>;

  // failAt: the list index at which Op::ListItem fails.
  static Ref<engine::Node> Wrap(engine::Node* inner, std::set<Op> fail,
                                Status status = engine::kFail, int64_t failAt = 0) {
    return Ref<engine::Node>(new FaultyNode(inner, std::move(fail), status, failAt));
  }

  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }

  Status GetNodeName(std::u16string& name) noexcept override {
    return Fails(Op::NodeName) ? status_ : inner_->GetNodeName(name);
  }
  Status GetNodeType(int32_t& type) noexcept override {
    return Fails(Op::NodeType) ? status_ : inner_->GetNodeType(type);
  }
  Status GetNodeValue(std::u16string& value, bool& isNull) noexcept override {
    return inner_->GetNodeValue(value, isNull);
  }
  Status GetText(std::u16string& text) noexcept override { return inner_->GetText(text); }
  Status PutText(const char16_t* text) noexcept override { return inner_->PutText(text); }
  Status GetParentNode(Ref<engine::Node>& parent) noexcept override {
    return Fails(Op::ParentNode) ? status_ : inner_->GetParentNode(parent);
  }
  Status GetFirstChild(Ref<engine::Node>& child) noexcept override {
    return Fails(Op::FirstChild) ? status_ : inner_->GetFirstChild(child);
  }
  Status GetNextSibling(Ref<engine::Node>& sibling) noexcept override {
    return Fails(Op::NextSibling) ? status_ : inner_->GetNextSibling(sibling);
  }
  Status GetChildNodes(Ref<engine::NodeList>& children) noexcept override {
    if (Fails(Op::ChildNodes)) return status_;
    Ref<engine::NodeList> real;
    const Status s = inner_->GetChildNodes(real);
    if (engine::Failed(s) || !real) return s;
    children = Ref<engine::NodeList>(new FaultyList(real.get(), fail_, status_, failAt_));
    return s;
  }
  Status GetAttributes(Ref<engine::NamedNodeMap>& attributes) noexcept override {
    return inner_->GetAttributes(attributes);
  }
  Status GetOwnerDocument(Ref<engine::Document>& document) noexcept override {
    return Fails(Op::OwnerDocument) ? status_ : inner_->GetOwnerDocument(document);
  }
  Status AppendChild(engine::Node* newChild, Ref<engine::Node>& appended) noexcept override {
    return Fails(Op::AppendChild) ? status_ : inner_->AppendChild(Unwrap(newChild), appended);
  }
  Status RemoveChild(engine::Node* child, Ref<engine::Node>& removed) noexcept override {
    return Fails(Op::RemoveChild) ? status_ : inner_->RemoveChild(Unwrap(child), removed);
  }
  Status ReplaceChild(engine::Node* newChild, engine::Node* oldChild,
                      Ref<engine::Node>& removed) noexcept override {
    return Fails(Op::ReplaceChild)
               ? status_
               : inner_->ReplaceChild(Unwrap(newChild), Unwrap(oldChild), removed);
  }
  Status CloneNode(bool deep, Ref<engine::Node>& copy) noexcept override {
    return Fails(Op::CloneNode) ? status_ : inner_->CloneNode(deep, copy);
  }
  Status AppendElement(const char16_t* qname, const char16_t* nsUri,
                       const engine::NamespaceBinding* declarations, size_t count,
                       Ref<engine::Node>& element) noexcept override {
    return inner_->AppendElement(qname, nsUri, declarations, count, element);
  }
  Status QueryElement() noexcept override { return inner_->QueryElement(); }
  Status SetAttribute(const char16_t* name, const char16_t* value) noexcept override {
    return inner_->SetAttribute(name, value);
  }
  Status RemoveAttribute(const char16_t* name) noexcept override {
    return inner_->RemoveAttribute(name);
  }
  Status QueryAttribute() noexcept override { return inner_->QueryAttribute(); }
  Status PutValue(const char16_t* value) noexcept override { return inner_->PutValue(value); }
  Status SelectNodes(const char16_t* xpath, Ref<engine::NodeList>& result) noexcept override {
    return Fails(Op::SelectNodes) ? status_ : inner_->SelectNodes(xpath, result);
  }
  int32_t ElementLevel() noexcept override { return inner_->ElementLevel(); }

 private:
  FaultyNode(engine::Node* inner, std::set<Op> fail, Status status, int64_t failAt)
      : inner_(inner), fail_(std::move(fail)), status_(status), failAt_(failAt) {}
  bool Fails(Op op) const { return fail_.count(op) != 0; }
  static engine::Node* Unwrap(engine::Node* n) {
    auto* f = dynamic_cast<FaultyNode*>(n);
    return f ? f->inner_.get() : n;
  }

  Ref<engine::Node> inner_;
  std::set<Op> fail_;
  Status status_;
  int64_t failAt_;
  int refs_ = 0;
};

// The text a "%p" field shows: 16 upper-case hex digits.
inline std::u16string Ptr(const void* p) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return std::u16string(text, text + 16);
}

struct ExpectedRecord {
  std::u16string message;
  uint16_t level;
  int32_t code;
  const char* unit = nullptr;  // null: the unit ExpectRecords is given
};

// Takes the captured records and checks that they are exactly these, in order,
// each from its own unit or else from `unit`.
inline void ExpectRecords(const char* unit, const std::vector<ExpectedRecord>& expected) {
  const std::vector<Record> records = TakeRecords();
  ASSERT_EQ(records.size(), expected.size()) << Dump(records);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Utf8(records[i].message), Utf8(expected[i].message)) << "record " << i;
    EXPECT_EQ(records[i].level, expected[i].level) << Utf8(expected[i].message);
    EXPECT_EQ(records[i].code, expected[i].code) << Utf8(expected[i].message);
    EXPECT_EQ(records[i].file, expected[i].unit ? expected[i].unit : unit)
        << Utf8(expected[i].message);
  }
}

inline constexpr char kNodeUnit[] = "libtarvex/tarvex_domdoc";
inline constexpr char kFlatUnit[] = "tarvex/tarvex";
inline constexpr uint16_t kWarn = 100;
inline constexpr uint16_t kErr = 101;

}  // namespace tvx::test

// Handles pass through the operator new below also in a build that pools them.
inline const bool kHandlesOnHeap = (tvx::engine::ForceHeapBlocks(true), true);

// Handles are the only 16-byte nothrow allocations of the code under test; the
// others pass through untouched. The memory comes from the ordinary operator
// new so that the matching delete releases it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size == sizeof(tvx::CTarvex_DomNode) && tvx::test::g_handleAllocationsAllowed >= 0) {
    if (tvx::test::g_handleAllocationsAllowed == 0) {
      ++tvx::test::g_handleAllocationsFailed;
      return nullptr;
    }
    --tvx::test::g_handleAllocationsAllowed;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
