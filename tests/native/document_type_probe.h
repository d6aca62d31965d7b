// Whether the native engine reads document type declarations yet: the
// tests of entities and attribute-list declarations skip until it does.
#pragma once

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine {

inline bool NativeReadsDocumentTypes() {
  Ref<Document> probe;
  if (native::CreateDocument(probe) != kOk) return false;
  bool ok = false;
  probe->LoadUtf8("<!DOCTYPE a><a/>", 16, ok);
  return ok || probe->GetParseError().errorCode != static_cast<int32_t>(kParseErrorBase + 1);
}

}  // namespace tvx::engine
