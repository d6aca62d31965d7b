// One-time, thread-safe initialisation of libxml2 for the engine layer.
#pragma once

namespace tvx::engine {

// Calls xmlInitParser exactly once per process; safe from any thread.
void EnsureLibxmlInitialized() noexcept;

}  // namespace tvx::engine
