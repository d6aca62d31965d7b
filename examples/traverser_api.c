/* The traverser API: open a combined image file, walk the job's children,
 * read a node record, change a value, add a child built from a record, and
 * serialize. The document owns every traverser and record; one xpCloseDoc
 * releases them all.
 * Usage: traverser_api IMAGE */
#include <stdio.h>

#include <zyrkaltarvex.h>

#include "utf16_text.h"

int main(int argc, char** argv) {
  TVCHAR path[4096], text[64], name[32], value[32];
  HTVXDOC doc = NULL;
  HXPTRAVERSER root = NULL;
  if (argc < 2) {
    fprintf(stderr, "usage: traverser_api IMAGE\n");
    return 2;
  }
  if (xpCreateDoc(&doc, &root, Utf16(argv[1], path, 4096), NULL, 0, NULL) != RC_OK) {
    fprintf(stderr, "xpCreateDoc failed, last error %u\n", xpGetLastError(NULL));
    return 3;
  }

  HXPTRAVERSER job = xpGetChild(root, Utf16("job", text, 64));
  for (HXPTRAVERSER child = xpGetChild(job, NULL); child; child = xpListGetNext(child)) {
    XP_NODE_INFO* info = NULL;
    if (xpReadNode(child, &info) != RC_OK) continue;
    PrintUtf16(info->pName);
    printf(" = ");
    PrintUtf16(info->pValue);
    for (uint64_t i = 0; i < info->numAttributes; ++i) {
      printf(" [");
      PrintUtf16(info->pAttributes[i].pName);
      printf("=");
      PrintUtf16(info->pAttributes[i].pValue);
      printf("]");
    }
    printf("\n");
  }

  XP_NODE_INFO set = {0};
  set.pValue = Utf16("paused", value, 32);
  xpModifyNode(xpXPathSelectNodes(job, Utf16("state", text, 64), NULL), &set, XP_MODIFY_SET_VALUE);

  XP_NODE_INFO add = {0};
  add.pName = Utf16("operator", name, 32);
  add.pValue = Utf16("kim", value, 32);
  if (!xpModifyNode(job, &add, XP_MODIFY_ADD_CHILD)) printf("add failed: %u\n", xpGetLastError(doc));

  uint8_t* image = NULL;
  uint64_t size = 0;
  if (xpSerializeDoc(doc, NULL, &image, &size, XP_SERIALIZE_IMAGE) == RC_OK) /* buffer owned by doc */
    printf("new image: %u bytes\n", (unsigned)size);
  xpCloseDoc(doc);
  return image ? 0 : 1;
}
