// The native engine's entry points: the same functions that engine.h,
// navigation.h, evaluation.h and engine_testing.h declare, in this engine's
// namespace, so that a test can hold both engines in one program. The
// engine selected at build time forwards the interface's functions here
// (select_native.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/navigation.h"

namespace tvx::engine::native {

Status CreateDocument(Ref<Document>& document) noexcept;
Status CreateSaxReader(std::unique_ptr<SaxReader>& reader) noexcept;
bool HasEncodingConverter(const char16_t* name) noexcept;

Status Navigate(Node* node, Step step, Ref<Node>& found) noexcept;

const XPathFailure& LastXPathFailure() noexcept;
void ClearLastXPathFailure() noexcept;
Status Evaluate(Document* document, Node* context, const char16_t* xpath,
                const char16_t* namespaces, XPathValue& value) noexcept;
Status SerializeNode(Node* node, std::string& utf8) noexcept;

OrphanStats GetOrphanStats(Document& document) noexcept;

// Test hook: from now on the k-th allocation of the engine's trees fails,
// once (0 disarms); true once it has failed (or when disarmed).
void FailAllocation(uint64_t k) noexcept;
bool AllocationFailed() noexcept;

}  // namespace tvx::engine::native
