/* A small C program against the installed library: builds a combined image,
 * reads it back and checks the value and the application data. */
#include <stdio.h>
#include <string.h>

#include <zyrkaltarvex.h>

/* Builds a document with an item element of value 42, attaches four bytes of application data,
   writes both into one buffer, frees everything and rebuilds the document from that buffer alone.
   Each step needs the handle the previous one gave, and nodes are deleted before their document.
   The exit code tells the stage that failed: 1 building, 2 writing the image, 3 reading back. */
int main(void) {
  static const TVCHAR root[] = {'c', 'm', 'd', 0}, item[] = {'i', 't', 'e', 'm', 0}, value[] = {'4', '2', 0};
  static const uint8_t appData[] = {0x00, 0x01, 0xFE, 0xFF};
  uint32_t rc = RC_FAILED;
  HTVXDOC doc = CreateNewDoc(root, NULL, NULL, &rc);
  PNODE cmd = doc ? GetDocumentElement(doc, &rc) : NULL;
  PNODE el = cmd ? CreateElementWithValue(cmd, item, value, NULL, 0, &rc) : NULL;
  if (!el || SetAppData(doc, appData, sizeof appData) != RC_OK) return 1;
  uint8_t image[512];
  /* Called without a buffer, this gives the size needed; the second call must return that same
     size, once it is known to fit in the 512 bytes. */
  const uint64_t size = GetXMLandAppDataBin(doc, NULL, 0, &rc);
  if (rc != RC_OK || size > sizeof image || GetXMLandAppDataBin(doc, image, size, &rc) != size) return 2;
  DeleteNode(el);
  DeleteNode(cmd);
  DeleteDoc(doc);

  HTVXDOC back = CreateDocByBin(image, size, 1, &rc);
  uint8_t data[16];
  const uint64_t n = back ? GetAppData(back, data, sizeof data, &rc) : 0;
  PNODE again = back ? GetDocumentElement(back, &rc) : NULL;
  PNODE first = again ? GetFirstChild(again, &rc) : NULL;
  TVCHAR text[8] = {0};
  if (first) GetElementValue(first, text, 8, &rc);
  const int ok = n == sizeof appData && memcmp(data, appData, n) == 0 && text[0] == '4' && text[1] == '2' && text[2] == 0;
  DeleteNode(first);
  DeleteNode(again);
  DeleteDoc(back);
  if (!ok) return 3;
  printf("consumer: %u bytes image, value 42, %u bytes application data\n", (unsigned)size, (unsigned)n);
  return 0;
}
