/* The flat API on a combined image: read it, list the <axis> elements of the
 * job with their id attributes, change the job's state, replace the
 * application data and write the new image.
 * Usage: flat_api IMAGE [OUT] */
#include <stdio.h>
#include <stdlib.h>

#include <zyrkaltarvex.h>

#include "utf16_text.h"

static uint8_t* ReadFile(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  uint8_t* data = NULL;
  long n;
  if (!f) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0 && (data = malloc((size_t)n)))
    *size = fread(data, 1, (size_t)n, f);
  fclose(f);
  return data;
}

/* The value of a node (GetElementValue, or GetAttributeValue for an attribute),
 * by the two-call protocol. */
static void PrintValue(PNODE node, int attribute) {
  uint32_t rc;
  uint64_t n = attribute ? GetAttributeValue(node, NULL, 0, &rc) : GetElementValue(node, NULL, 0, &rc);
  TVCHAR* buf = rc == RC_OK ? calloc(n + 1, sizeof *buf) : NULL;
  if (buf) {
    if (attribute) GetAttributeValue(node, buf, n + 1, &rc);
    else GetElementValue(node, buf, n + 1, &rc);
    PrintUtf16(buf);
  }
  free(buf);
}

int main(int argc, char** argv) {
  TVCHAR name[32], xpath[64];
  uint32_t rc = RC_FAILED;
  size_t size = 0;
  uint8_t* image = argc > 1 ? ReadFile(argv[1], &size) : NULL;
  if (!image) {
    fprintf(stderr, "usage: flat_api IMAGE [OUT]\n");
    return 2;
  }
  HTVXDOC doc = CreateDocByBin(image, size, 1, &rc);
  free(image);
  if (!doc) {
    fprintf(stderr, "CreateDocByBin failed: %u\n", rc);
    return 3;
  }

  /* Every selected node is a new handle that the caller releases. */
  PNODE axes[8];
  uint64_t count = 0;
  if (SelectNodes(doc, Utf16("/cmd/job/axis", xpath, 64), axes, 8, &count) == RC_OK) {
    for (uint64_t i = 0; i < count; ++i) {
      PNODE id[1];
      uint64_t got = 0;
      printf("axis ");
      if (SelectNodesInElement(axes[i], Utf16("@id", xpath, 64), id, 1, &got) == RC_OK) {
        PrintValue(id[0], 1);
        DeleteNode(id[0]);
      }
      printf(" = ");
      PrintValue(axes[i], 0);
      printf("\n");
      DeleteNode(axes[i]);
    }
  }

  PNODE state[1];
  if (SelectNodes(doc, Utf16("/cmd/job/state", xpath, 64), state, 1, &count) == RC_OK) {
    SetElementValue(state[0], Utf16("running", name, 32), 0);
    printf("state = ");
    PrintValue(state[0], 0);
    printf("\n");
    DeleteNode(state[0]);
  }

  static const uint8_t reply[] = {'R', 'E', 'P', 'L', 'Y', 0x00, 0x01};
  SetAppData(doc, reply, sizeof reply);
  const uint64_t total = GetXMLandAppDataBin(doc, NULL, 0, &rc); /* size query */
  uint8_t* out = rc == RC_OK ? malloc(total) : NULL;
  if (out && GetXMLandAppDataBin(doc, out, total, &rc) == total && rc == RC_OK) {
    printf("new image: %u bytes\n", (unsigned)total);
    FILE* f = argc > 2 ? fopen(argv[2], "wb") : NULL;
    if (f) {
      fwrite(out, 1, total, f);
      fclose(f);
    }
  }
  free(out);
  DeleteDoc(doc);
  return rc == RC_OK ? 0 : 1;
}
