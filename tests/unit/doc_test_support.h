// Support of the document object and document function tests: exact record
// checks, a scratch directory, and FaultyDocument, an engine document that
// forwards to a real one but fails chosen operations, to reach the failure
// paths that a working engine never takes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/tarvex_domdoc.h"
#include "tests/support/capture.h"

namespace tvx {

// Installs an engine document of the test's choice in a document object.
class DomDocTestAccess {
 public:
  static void SetEngine(CTarvex_DomDoc& doc, engine::Ref<engine::Document> engineDoc) {
    doc.m_pXMLdata = std::move(engineDoc);
  }
};

}  // namespace tvx

namespace tvx::test {

inline constexpr char kDocUnit[] = "libtarvex/tarvex_domdoc";
inline constexpr char kApiUnit[] = "tarvex/tarvex";
inline constexpr uint16_t kWarningLevel = 100;
inline constexpr uint16_t kErrorLevel = 101;

struct ExpectedRecord {
  const char* unit;
  uint16_t level;
  int32_t code;
  std::u16string message;
};

// The records, exactly and in order.
inline void ExpectRecords(const std::vector<Record>& got, const std::vector<ExpectedRecord>& want) {
  ASSERT_EQ(got.size(), want.size()) << Dump(got);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].file, want[i].unit) << Dump(got);
    EXPECT_EQ(got[i].level, want[i].level) << Dump(got);
    EXPECT_EQ(got[i].code, want[i].code) << Dump(got);
    EXPECT_EQ(Utf8(got[i].message), Utf8(want[i].message)) << Dump(got);
  }
}

// A pointer as the log formats %p: 16 upper-case hex digits.
inline std::u16string PtrText(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(p));
  return U16(buf);
}

// A parse error code as the load record shows it (%#08X).
inline std::u16string HexCode(int32_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%#08X", static_cast<unsigned>(code));
  return U16(buf);
}

// A fresh directory, removed with its content at the end of the scope.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvxdoc-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the engine itself says about loading the file: the status and the
// parse error, to compare with the load record.
struct EngineLoadResult {
  engine::Status status = 0;
  engine::ParseError error;
};
inline EngineLoadResult LoadWithEngine(const std::u16string& path) {
  EngineLoadResult r;
  engine::Ref<engine::Document> d;
  if (engine::Failed(engine::Document::Create(d))) {
    ADD_FAILURE() << "engine document not created";
    return r;
  }
  bool ok = true;
  r.status = d->Load(path.c_str(), ok);
  r.error = d->GetParseError();
  return r;
}

inline std::u16string LoadRecordText(const std::u16string& path, const EngineLoadResult& r) {
  const std::u16string reason = r.error.reason.empty() ? u"unknown" : r.error.reason;
  return u"load(" + path + u") failed. [" + reason + u"(" + HexCode(r.error.errorCode) + u")]";
}

// An engine document that forwards every call to a real one, except the
// operations given a failure status (or, for Serialize, a fixed result).
class FaultyDocument final : public engine::Document {
 public:
  explicit FaultyDocument(engine::Ref<engine::Document> real) : real_(std::move(real)) {}

  std::optional<engine::Status> failCreatePI, failCreateElement, failDocumentNode,
      failSerialize, failSave, failSelect;
  std::optional<std::string> serializeAs;  // succeeds with these bytes
  int serializeCalls = 0;

  void AddRef() noexcept override { ++refs_; }
  void Release() noexcept override {
    if (--refs_ == 0) delete this;
  }
  engine::Status LoadXML(const char16_t* text, bool& ok) noexcept override {
    return real_->LoadXML(text, ok);
  }
  engine::Status LoadUtf8(const char* bytes, uint64_t size, bool& ok) noexcept override {
    return real_->LoadUtf8(bytes, size, ok);
  }
  engine::Status Load(const char16_t* path, bool& ok) noexcept override {
    return real_->Load(path, ok);
  }
  const engine::ParseError& GetParseError() const noexcept override {
    return real_->GetParseError();
  }
  engine::Status Save(const char16_t* path, bool noOverwrite) noexcept override {
    return failSave ? *failSave : real_->Save(path, noOverwrite);
  }
  engine::Status Serialize(engine::SerializedText& text) noexcept override {
    ++serializeCalls;
    if (failSerialize) return *failSerialize;
    if (serializeAs) {
      text = engine::SerializedText::Of(*serializeAs);
      return engine::kOk;
    }
    return real_->Serialize(text);
  }
  using engine::Document::Serialize;
  const std::u16string& SerializeFailure() const noexcept override { return real_->SerializeFailure(); }
  engine::Status SetProperty(const char16_t* name, const char16_t* value) noexcept override {
    return real_->SetProperty(name, value);
  }
  engine::Status CreateProcessingInstruction(const char16_t* target, const char16_t* data,
                                             engine::Ref<engine::Node>& node) noexcept override {
    return failCreatePI ? *failCreatePI : real_->CreateProcessingInstruction(target, data, node);
  }
  engine::Status CreateElement(const char16_t* name,
                               engine::Ref<engine::Node>& node) noexcept override {
    return failCreateElement ? *failCreateElement : real_->CreateElement(name, node);
  }
  engine::Status CreateNode(int32_t type, const char16_t* name, const char16_t* nsUri,
                            engine::Ref<engine::Node>& node) noexcept override {
    return real_->CreateNode(type, name, nsUri, node);
  }
  engine::Status CreateTextNode(const char16_t* data,
                                engine::Ref<engine::Node>& node) noexcept override {
    return real_->CreateTextNode(data, node);
  }
  engine::Status CreateCDATASection(const char16_t* data,
                                    engine::Ref<engine::Node>& node) noexcept override {
    return real_->CreateCDATASection(data, node);
  }
  engine::Status GetDocumentNode(engine::Ref<engine::Node>& node) noexcept override {
    return failDocumentNode ? *failDocumentNode : real_->GetDocumentNode(node);
  }
  engine::Status SelectNodes(const char16_t* xpath,
                             engine::Ref<engine::NodeList>& result) noexcept override {
    return failSelect ? *failSelect : real_->SelectNodes(xpath, result);
  }
  uint64_t Revision() const noexcept override { return real_->Revision(); }

 private:
  engine::Ref<engine::Document> real_;
  int refs_ = 0;
};

// A document object whose engine document is a FaultyDocument over a new
// real one; `faulty` stays valid while the object lives.
struct FaultyDocObject {
  CTarvex_DomDoc doc;
  FaultyDocument* faulty = nullptr;

  FaultyDocObject() {
    engine::Ref<engine::Document> real;
    if (engine::Failed(engine::Document::Create(real))) {
      ADD_FAILURE() << "engine document not created";
      return;
    }
    faulty = new FaultyDocument(real);
    DomDocTestAccess::SetEngine(doc, engine::Ref<engine::Document>(faulty));
  }
};

}  // namespace tvx::test
