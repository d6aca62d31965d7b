/* Strings between C's UTF-8 and the library's UTF-16, shared by the examples:
 * the library's own strict converters (TvxUtf8ToUtf16, TvxUtf16ToUtf8). */
#ifndef TVX_EXAMPLES_UTF16_TEXT_H
#define TVX_EXAMPLES_UTF16_TEXT_H

#include <stdio.h>
#include <stdlib.h>

#include <zyrkaltarvex.h>

/* Prints a UTF-16 string as UTF-8: one call for the length, one to convert. */
static void PrintUtf16(const TVCHAR* s) {
  uint32_t rc = RC_FAILED;
  uint64_t n;
  char* text;
  if (!s) return;
  n = TvxUtf16ToUtf8(s, UINT64_MAX, NULL, 0, &rc);
  text = rc == RC_OK ? malloc((size_t)n + 1) : NULL;
  if (text && TvxUtf16ToUtf8(s, UINT64_MAX, text, n + 1, &rc) == n && rc == RC_OK) fputs(text, stdout);
  free(text);
}

/* A UTF-8 C string (a path, a name, an expression) as UTF-16, into a caller's
 * buffer of n units; "" when it does not fit or is not UTF-8. */
static TVCHAR* Utf16(const char* utf8, TVCHAR* buf, size_t n) {
  uint32_t rc = RC_FAILED;
  TvxUtf8ToUtf16(utf8, UINT64_MAX, buf, n, &rc);
  if (rc != RC_OK && n > 0) buf[0] = 0;
  return buf;
}

#endif
