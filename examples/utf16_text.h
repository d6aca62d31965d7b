/* Printing the library's UTF-16 strings from C: a small UTF-16 to UTF-8
 * writer shared by the examples. */
#ifndef TVX_EXAMPLES_UTF16_TEXT_H
#define TVX_EXAMPLES_UTF16_TEXT_H

#include <stdio.h>

#include <zyrkaltarvex.h>

static void PrintUtf16(const TVCHAR* s) {
  for (; s && *s; ++s) {
    unsigned long c = *s;
    if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) {
      putchar((int)c);
    } else if (c < 0x800) {
      putchar((int)(0xC0 | (c >> 6)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      putchar((int)(0xE0 | (c >> 12)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    } else {
      putchar((int)(0xF0 | (c >> 18)));
      putchar((int)(0x80 | ((c >> 12) & 0x3F)));
      putchar((int)(0x80 | ((c >> 6) & 0x3F)));
      putchar((int)(0x80 | (c & 0x3F)));
    }
  }
}

/* An ASCII C string as UTF-16, into a caller's buffer of n units. */
static TVCHAR* Utf16(const char* ascii, TVCHAR* buf, size_t n) {
  size_t i = 0;
  for (; ascii[i] && i + 1 < n; ++i) buf[i] = (TVCHAR)(unsigned char)ascii[i];
  buf[i] = 0;
  return buf;
}

#endif
