// Lexical operations on '/'-separated UTF-16 paths in fixed buffers, with
// the rules of the Windows shell path functions. `capacity` counts units
// including the NUL; an operation whose result does not fit fails and leaves
// the buffer as it was.
#pragma once

#include <cstddef>

namespace tvx::platform {

// True when the text holds no '/': a bare file name.
bool PathIsFileSpec(const char16_t* path) noexcept;
// True when the path starts at the root ('/').
bool PathIsAbsolute(const char16_t* path) noexcept;
// Removes the last element and its separator ("/a/b" -> "/a", "/a" -> "/",
// "a" -> ""). False when there was nothing to remove.
bool PathRemoveFileSpec(char16_t* path) noexcept;
// Appends `more` with one '/' between them; a leading '/' of `more` does not
// make it absolute. False when it does not fit.
bool PathAppend(char16_t* path, size_t capacity, const char16_t* more) noexcept;
// `dir` joined with `file` into `out`; an absolute `file` is the result
// alone. The result is simplified. False when it does not fit.
bool PathCombine(char16_t* out, size_t capacity, const char16_t* dir,
                 const char16_t* file) noexcept;
// Drops "." steps and resolves ".." steps against the step before them
// (never above the root); repeated separators become one. `out` may be `in`.
bool PathSimplify(char16_t* out, size_t capacity, const char16_t* in) noexcept;
// The file name part: the text after the last '/'.
const char16_t* PathFindFileName(const char16_t* path) noexcept;
// Cuts the last ".ext" of the file name part, if any.
void PathRemoveExtension(char16_t* path) noexcept;

// Small helpers on NUL-terminated UTF-16 text.
size_t TextLength(const char16_t* text) noexcept;  // null gives 0
bool CopyText(char16_t* out, size_t capacity, const char16_t* text) noexcept;
bool EqualsIgnoreAsciiCase(const char16_t* a, const char16_t* b) noexcept;

}  // namespace tvx::platform
