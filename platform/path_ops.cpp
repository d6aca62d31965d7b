/*
 * Edits paths purely as text, without asking the file system, so a ".." after a symbolic link
 * drops the link's name and not a step of its target. Joining a folder and a file runs through the
 * append and then the simplify step. Results that may not fit are checked or built aside before
 * the caller's buffer is written.
 */
#include "platform/path_ops.h"

#include <cstring>

namespace tvx::platform {

bool PathIsFileSpec(const char16_t* path) noexcept {
  if (!path) return false;
  for (; *path; ++path)
    if (*path == u'/') return false;
  return true;
}

bool PathIsAbsolute(const char16_t* path) noexcept { return path && path[0] == u'/'; }

// A '/' at the very end starts no name, so "/a/b/" gives "b/" and not an empty text. The result
// points into `path`.
const char16_t* PathFindFileName(const char16_t* path) noexcept {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u'/' && p[1]) name = p + 1;
  return name;
}

bool PathRemoveFileSpec(char16_t* path) noexcept {
  if (!path || !*path) return false;
  size_t len = TextLength(path);
  while (len > 1 && path[len - 1] == u'/') --len;  // trailing separators
  size_t cut = len;
  while (cut > 0 && path[cut - 1] != u'/') --cut;
  if (cut == 0) {  // a bare name: nothing left
    path[0] = 0;
    return true;
  }
  if (cut == 1 && len == 1) return false;  // "/" alone has no element
  // Repeated separators go with the element: "/a//b/" has its end moved to 5, the cut to 4 and
  // keep from 3 to 2, which leaves "/a".
  size_t keep = cut - 1;
  while (keep > 0 && path[keep - 1] == u'/') --keep;
  if (keep == 0) keep = 1;  // the root stays
  path[keep] = 0;
  return true;
}

bool PathAppend(char16_t* path, size_t capacity, const char16_t* more) noexcept {
  if (!path || !more) return false;
  while (*more == u'/') ++more;
  size_t len = TextLength(path);
  size_t moreLen = TextLength(more);
  bool sep = len > 0 && path[len - 1] != u'/' && moreLen > 0;
  // `sep` counts as 0 or 1, and the last 1 is the NUL. The check comes before the first write, so
  // a failure changes nothing.
  if (len + sep + moreLen + 1 > capacity) return false;
  if (sep) path[len++] = u'/';
  std::memcpy(path + len, more, moreLen * sizeof(char16_t));
  path[len + moreLen] = 0;
  return true;
}

bool PathCombine(char16_t* out, size_t capacity, const char16_t* dir,
                 const char16_t* file) noexcept {
  if (!out || capacity == 0 || (!dir && !file)) return false;
  char16_t joined[2 * 4096 + 2];
  size_t dirLen = TextLength(dir), fileLen = TextLength(file);
  if (dirLen + fileLen + 2 > sizeof joined / sizeof joined[0]) return false;
  // A null `file` is not absolute and a null `dir` has length 0, so either one may be missing.
  if (PathIsAbsolute(file) || dirLen == 0) {
    CopyText(joined, sizeof joined / sizeof joined[0], file ? file : u"");
  } else {
    CopyText(joined, sizeof joined / sizeof joined[0], dir);
    if (!PathAppend(joined, sizeof joined / sizeof joined[0], file ? file : u"")) return false;
  }
  return PathSimplify(out, capacity, joined);
}

// The result grows in `work` and is copied out only once it is known to fit, which is what lets
// `out` be `in`.
bool PathSimplify(char16_t* out, size_t capacity, const char16_t* in) noexcept {
  if (!out || !in || capacity == 0) return false;
  size_t inLen = TextLength(in);
  if (inLen > 8192) return false;
  char16_t work[8193];
  size_t n = 0;
  bool absolute = in[0] == u'/';
  if (absolute) work[n++] = u'/';
  size_t rootEnd = n;  // ".." never climbs above this
  const char16_t* p = in;
  while (*p) {
    while (*p == u'/') ++p;
    if (!*p) break;
    const char16_t* start = p;
    while (*p && *p != u'/') ++p;
    size_t len = static_cast<size_t>(p - start);
    if (len == 1 && start[0] == u'.') continue;
    if (len == 2 && start[0] == u'.' && start[1] == u'.') {
      // Drop the previous step, unless there is none (or it is itself "..",
      // kept in a relative path).
      size_t prevStart = n;
      while (prevStart > rootEnd && work[prevStart - 1] != u'/') --prevStart;
      // A kept ".." cannot be cancelled by the next one: "a/../../b" drops "a", keeps the second
      // ".." and gives "../b", while "../.." stays as it is.
      bool prevIsDotDot = n - prevStart == 2 && work[prevStart] == u'.' && work[prevStart + 1] == u'.';
      if (n > rootEnd && !prevIsDotDot) {
        n = prevStart > rootEnd ? prevStart - 1 : rootEnd;
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    // Right after the root no separator is added, because `work` already holds its '/'.
    if (n > rootEnd) work[n++] = u'/';
    std::memcpy(work + n, start, len * sizeof(char16_t));
    n += len;
  }
  // A closing '/' of the input is kept if a step is left before it: "a/b/../" gives "a/", but
  // "/../" gives "/".
  bool trailing = inLen > 1 && in[inLen - 1] == u'/' && n > rootEnd;
  if (trailing) work[n++] = u'/';
  if (n + 1 > capacity) return false;
  std::memcpy(out, work, n * sizeof(char16_t));
  out[n] = 0;
  return true;
}

void PathRemoveExtension(char16_t* path) noexcept {
  if (!path) return;
  auto* name = const_cast<char16_t*>(PathFindFileName(path));
  char16_t* dot = nullptr;
  for (char16_t* p = name; *p; ++p)
    if (*p == u'.') dot = p;
  // A dot that starts the name is no extension: ".profile" stays whole, and "a.tar.gz" becomes
  // "a.tar".
  if (dot && dot != name) *dot = 0;
}

}  // namespace tvx::platform
