/* The extension calls (prefix Tvx) from C with UTF-8 strings: load a combined
 * image, evaluate XPath to a number and a string, walk the root's children by
 * kind without a record, and tell why and where a malformed text fails.
 * Usage: extension_api IMAGE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zyrkaltarvex.h>

/* A new UTF-16 copy of UTF-8 text (NULL for malformed input); free() it. */
static TVCHAR* Utf16(const char* text) {
  uint32_t rc;
  uint64_t n = TvxUtf8ToUtf16(text, UINT64_MAX, NULL, 0, &rc);
  TVCHAR* out = rc == RC_OK ? malloc((n + 1) * sizeof *out) : NULL;
  if (out) TvxUtf8ToUtf16(text, UINT64_MAX, out, n + 1, &rc);
  return out;
}

/* A new UTF-8 copy of a UTF-16 result; free() it. */
static char* Utf8(const TVCHAR* text) {
  uint32_t rc;
  uint64_t n = TvxUtf16ToUtf8(text, UINT64_MAX, NULL, 0, &rc);
  char* out = rc == RC_OK ? malloc(n + 1) : NULL;
  if (out) TvxUtf16ToUtf8(text, UINT64_MAX, out, n + 1, &rc);
  return out;
}

/* Evaluates an expression against the document and prints string(). */
static int PrintValue(HTVXDOC doc, const char* xpath) {
  TVCHAR* expr = Utf16(xpath);
  HTVXRESULT result = NULL;
  TVCHAR buf[256];
  uint32_t rc = expr ? TvxEvaluate(doc, NULL, expr, NULL, &result) : RC_FAILED;
  if (rc == RC_OK) TvxGetResultString(result, buf, sizeof buf / sizeof *buf, &rc);
  if (rc == RC_OK) {
    char* text = Utf8(buf);
    printf("%s = %s\n", xpath, text ? text : "?");
    free(text);
  }
  TvxFreeResult(result);
  free(expr);
  return rc == RC_OK;
}

int main(int argc, char** argv) {
  uint32_t rc;
  int ok = 1;
  TVCHAR* path = argc > 1 ? Utf16(argv[1]) : NULL;
  HTVXDOC doc = path ? TvxLoadFile(path, TVX_LOAD_IMAGE, &rc) : NULL;
  free(path);
  if (!doc) {
    fprintf(stderr, "usage: extension_api IMAGE (a readable combined image)\n");
    return 2;
  }
  printf("library %s\n", TvxVersion());
  ok &= PrintValue(doc, "count(//*)");
  ok &= PrintValue(doc, "name(/*)");

  /* Child elements of the root, by kind: no probing, no record. */
  PNODE root = GetDocumentElement(doc, &rc);
  PNODE child = NULL;
  TvxGetRelative(root, TVX_FIRST_CHILD_ELEMENT, &child);
  while (child) {
    TVCHAR name[128];
    PNODE next = NULL;
    TvxGetNodeName(child, name, sizeof name / sizeof *name, &rc);
    if (rc == RC_OK) {
      char* text = Utf8(name);
      printf("child element %s\n", text ? text : "?");
      free(text);
    }
    TvxGetRelative(child, TVX_NEXT_SIBLING_ELEMENT, &next);
    DeleteNode(child);
    child = next;
  }
  DeleteNode(root);
  DeleteDoc(doc);

  /* Why a load failed, and where. */
  static const char bad[] = "<cmd>\n  <job></cmd>";
  if (TvxLoadBytes((const uint8_t*)bad, strlen(bad), 0, &rc) == NULL) {
    TVX_FAILURE_INFO info;
    TVCHAR reason[256];
    TvxGetLastFailure(TVX_LAST_LOAD, &info, reason, sizeof reason / sizeof *reason, &rc);
    char* text = rc == RC_OK ? Utf8(reason) : NULL;
    printf("text:%llu:%llu: %s\n", (unsigned long long)info.line,
           (unsigned long long)info.column, text ? text : "?");
    ok &= info.kind == TVX_FAILURE_NOT_WELL_FORMED && info.line == 2;
    free(text);
  } else {
    ok = 0;
  }
  return ok ? 0 : 1;
}
