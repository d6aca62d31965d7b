// Marks memory that a pool holds but no object uses, so that
// AddressSanitizer reports a use of it as a use after free. Nothing
// without the sanitizer.
#pragma once

#include "libtarvex/engine/block_pool.h"  // TVX_POOL_ASAN

#ifdef TVX_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define TVX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TVX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TVX_POISON(p, n) ((void)(p), (void)(n))
#define TVX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
