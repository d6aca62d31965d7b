/*
 * zyrkaltarvex.h - the C interface of libzyrkaltarvex, an XML library.
 *
 * Two function sets share one library:
 *   - the flat API: documents and node handles owned by the caller, result
 *     codes (RC_*) returned or stored through pErrCode, string results copied
 *     into caller buffers by the two-call size protocol;
 *   - the traverser API (xp*): a document owns every traverser, node record
 *     and buffer it hands out; all are released by one xpCloseDoc. Failures
 *     leave a last-error code (XPERR_*) read with xpGetLastError.
 *
 * Strings are NUL-terminated UTF-16 (TVCHAR). Sizes of string buffers count
 * 16-bit units including the terminator; byte sizes count bytes; array sizes
 * count entries. Every function may be called from any thread, but one
 * document, with its node handles or traversers, from one thread at a time.
 * Failures also write a record to the log (see README: "Logging").
 */
#ifndef ZYRKALTARVEX_H
#define ZYRKALTARVEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* UTF-16 code unit: char16_t in C++, uint_least16_t in C, wchar_t on Windows.
 * The library's own Windows build (TVX_INTERNAL_BUILD) uses char16_t inside:
 * on Windows both are the same 16-bit unsigned unit to the C ABI. */
#if defined(_WIN32) && !defined(TVX_INTERNAL_BUILD)
typedef wchar_t TVCHAR;
#elif defined(__cplusplus)
typedef char16_t TVCHAR;
#else
typedef uint_least16_t TVCHAR;
#endif

#if defined(_WIN32) && !defined(TVX_INTERNAL_BUILD)
#define TVX_API __declspec(dllimport)
#elif defined(_WIN32)
#define TVX_API
#else
#define TVX_API __attribute__((visibility("default")))
#endif

/* ---- Handles (opaque) ---------------------------------------------------- */

/* A document of either API. Flat documents come from CreateDocByFile,
 * CreateNewDoc and CreateDocByBin; traverser documents from xpCreateDoc.
 * DeleteDoc and xpCloseDoc (one function) release either kind. */
typedef struct tvx_document_s* HTVXDOC;
/* A flat node handle: caller-owned, released with DeleteNode. Stays valid after
 * its node is removed or replaced and after its document is deleted. */
typedef struct tvx_node_s* PNODE;
/* A traverser, or a node list handed out as its first traverser. Owned by its
 * document; valid until xpCloseDoc. */
typedef struct tvx_traverser_s* HXPTRAVERSER;

/* ---- Result codes (flat API, and xp functions that return a code) --------- */
#define RC_OK 0u            /* success */
#define RC_FAILED 1u        /* engine, allocation, load or parse failure; node missing */
#define RC_BAD_PARAMETER 2u /* a required pointer is null, or pointer and size contradict */
#define RC_BUFFER_SHORT 3u  /* caller's buffer or array too small; nothing written */
#define RC_NO_MATCH 4u      /* an XPath expression selected no node */
#define RC_TOO_LARGE 5u     /* serialization is 4 GiB or longer */
#define RC_XML_MALFORMED 6u /* a combined image's XML broke off inside its root */

/* ---- Last-error codes (traverser API) -------------------------------------- */
#define XPERR_NONE 0u
#define XPERR_FAILED 100u
#define XPERR_INVALID_PARAMETER 101u
#define XPERR_ALREADY_LOADED 102u
#define XPERR_NO_MEMORY 103u
#define XPERR_NOT_FOUND 104u
#define XPERR_FILE_EXISTS 105u
#define XPERR_ACCESS_DENIED 106u

/* ---- xpSerializeDoc options -------------------------------------------------- */
#define XP_SERIALIZE_MODE_MASK 0x3u
#define XP_SERIALIZE_FILE 1u          /* save the XML text to pFilePath */
#define XP_SERIALIZE_APPDATA 2u       /* copy of the application data in a new buffer */
#define XP_SERIALIZE_IMAGE 3u         /* combined image in a new buffer */
#define XP_SERIALIZE_BY_TARGET 0x1000u /* a path saves the file, buffers get the image */
#define XP_SERIALIZE_NO_OVERWRITE 0x10000u /* a file save fails (105) if the file exists */

/* ---- xpModifyNode operations ------------------------------------------------- */
#define XP_MODIFY_SET_VALUE 0x3438u
#define XP_MODIFY_REMOVE 0x1222u
#define XP_MODIFY_ADD_ATTRIBUTE 0x5D4Au
#define XP_MODIFY_ADD_CHILD 0x7960u

/* ---- Node records (4-byte packing; offsets are part of the interface) --------- */
#pragma pack(push, 4)
typedef struct XP_ATTRIBUTE_INFO {
  TVCHAR* pName;  /* offset 0 */
  TVCHAR* pValue; /* offset 8 */
} XP_ATTRIBUTE_INFO; /* 16 bytes */

typedef struct XP_NODE_INFO {
  TVCHAR* pName;                 /* 0: qualified name */
  TVCHAR* pValue;                /* 8: attribute value, or element's first text/CDATA child */
  uint32_t valueIsCDATA;         /* 16: read: first text child is CDATA; write: make CDATA */
  TVCHAR* pNamespaceURI;         /* 20: namespace of an element to add; null when read */
  uint64_t numAttributes;        /* 28 */
  XP_ATTRIBUTE_INFO* pAttributes; /* 36 */
  uint64_t numChildren;          /* 44 */
  struct XP_NODE_INFO* pChildren; /* 52: child element records, 60 bytes apart */
} XP_NODE_INFO; /* 60 bytes */
#pragma pack(pop)

/* =========================== Flat API: documents =========================== */

/* Loads an XML file. Returns a new document (caller releases with DeleteDoc)
 * and RC_OK, or null with RC_FAILED (missing or malformed file) or
 * RC_BAD_PARAMETER. */
TVX_API HTVXDOC CreateDocByFile(const TVCHAR* pFilePath, uint32_t* pErrCode);

/* Makes a document holding an XML declaration (version "1.0" and encoding
 * "utf-8" when null) and an empty root element. The version must be "1."
 * followed by digits and the encoding an XML encoding name, else
 * RC_BAD_PARAMETER. Caller releases the document with DeleteDoc. */
TVX_API HTVXDOC CreateNewDoc(const TVCHAR* pszRootName, const TVCHAR* pszVersion,
                             const TVCHAR* pszEncoding, uint32_t* pErrCode);

/* Releases a document of either API with everything it owns. Null is a no-op.
 * Node handles taken from a flat document stay valid. Same function as
 * xpCloseDoc. */
TVX_API void DeleteDoc(HTVXDOC document);

/* Writes the XML text (never the application data) to a file, replacing it
 * atomically: on failure the previous file is intact. */
TVX_API uint32_t Save(HTVXDOC document, const TVCHAR* pFilePath);

/* ====================== Flat API: byte images =============================== */

/* Makes a document from UTF-8 bytes. withAppData 1: the bytes are a combined
 * image (XML text, then application data after the root end tag "</cmd>");
 * any other value: all bytes are XML text. RC_XML_MALFORMED when an image's
 * XML breaks off inside its root. Caller releases with DeleteDoc. */
TVX_API HTVXDOC CreateDocByBin(const uint8_t* pXMLbyteData, uint64_t dataSize,
                               uint32_t withAppData, uint32_t* pErrCode);

/* Writes the combined image (XML text without its final CR LF, then the
 * application data). Null buffer: returns the size with RC_OK. Short buffer:
 * returns the size with RC_BUFFER_SHORT, buffer untouched. */
TVX_API uint64_t GetXMLandAppDataBin(HTVXDOC document, uint8_t* pDataBuf,
                                     uint64_t dataBufSize, uint32_t* pErrCode);

/* Copies the application data by the same size protocol. */
TVX_API uint64_t GetAppData(HTVXDOC document, uint8_t* pBuf, uint64_t bufSize,
                            uint32_t* pErrCode);

/* Replaces the application data with a copy; size 0 clears it. A failed call
 * keeps the previous data. */
TVX_API uint32_t SetAppData(HTVXDOC document, const uint8_t* pAppData, uint64_t appDataSize);

/* ====================== Flat API: elements =================================== */
/* Every PNODE returned, as a result or in a caller's array, is new and owned by
 * the caller (release with DeleteNode), also when it wraps a node the caller
 * already holds a handle to. */

TVX_API PNODE GetDocumentElement(HTVXDOC document, uint32_t* pErrCode);
TVX_API void DeleteNode(PNODE node);
/* Appends a new empty element as the last child of element. */
TVX_API PNODE CreateElement(PNODE element, const TVCHAR* pElementName,
                            const TVCHAR* pNamespaceURI, uint32_t* pErrCode);
/* Appends a new element whose value is text (valueIsCDATA 0) or one CDATA
 * section (otherwise); pValue and pNamespaceURI may be null. */
TVX_API PNODE CreateElementWithValue(PNODE element, const TVCHAR* pElementName,
                                     const TVCHAR* pValue, const TVCHAR* pNamespaceURI,
                                     int32_t valueIsCDATA, uint32_t* pErrCode);
/* Child elements whose qualified name equals pElementName. Null elementsBuf:
 * returns the count (out count 0). Otherwise fills the array when it is large
 * enough (RC_BUFFER_SHORT if not) and sets *pReadedNumElements. */
TVX_API uint64_t GetElementsByElementName(PNODE element, const TVCHAR* pElementName,
                                          PNODE* elementsBuf, uint64_t elementsBufSize,
                                          uint64_t* pReadedNumElements, uint32_t* pErrCode);
TVX_API uint64_t GetAllChildElements(PNODE element, PNODE* elementsBuf,
                                     uint64_t elementsBufSize,
                                     uint64_t* pReadedNumElements, uint32_t* pErrCode);
TVX_API PNODE GetFirstChild(PNODE element, uint32_t* pErrCode);
TVX_API PNODE GetNextSibling(PNODE element, uint32_t* pErrCode);
/* Parent of any type; the root element's parent is the document node. */
TVX_API PNODE GetParentNode(PNODE element, uint32_t* pErrCode);
/* Copies the element (deep when deep == 1) to the end of its parent's children. */
TVX_API PNODE CloneElement(PNODE element, int32_t deep, uint32_t* pErrCode);
/* Qualified name; returns its length without terminator (0 with RC_BUFFER_SHORT
 * when outBufSize < length + 1). */
TVX_API uint64_t GetElementName(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                uint32_t* pErrCode);
/* Appends (moves) pAppend's node as the last child of element. Nodes of another
 * document are refused with RC_FAILED. */
TVX_API PNODE AppendChild(PNODE element, PNODE pAppend, uint32_t* pErrCode);
/* Detaches the node from its parent; the handle stays valid. */
TVX_API uint32_t RemoveElement(PNODE targetElement);
/* Replaces childElement by replaceElement; returns a handle of the removed child. */
TVX_API PNODE ReplaceChild(PNODE element, PNODE replaceElement, PNODE childElement,
                           uint32_t* pErrCode);

/* ================= Flat API: values, attributes, XPath ======================= */

/* valueIsCDATA 0: the content becomes one text node; otherwise a CDATA section
 * is appended after the existing content. */
TVX_API uint32_t SetElementValue(PNODE element, const TVCHAR* textValue, int32_t valueIsCDATA);
/* Text of the first text or CDATA child ("" when none). */
TVX_API uint64_t GetElementValue(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                 uint32_t* pErrCode);
/* All descendant text of an element. An empty text returns 0 with RC_OK and
 * leaves the buffer untouched. */
TVX_API uint64_t GetElementText(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                uint32_t* pErrCode);
TVX_API uint64_t GetAttributes(PNODE element, PNODE* attBuf, uint64_t attBufSize,
                               uint64_t* pNumAttribute, uint32_t* pErrCode);
TVX_API uint64_t GetAttributeName(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                  uint32_t* pErrCode);
/* After RC_BUFFER_SHORT the result is still the length. */
TVX_API uint64_t GetAttributeValue(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                   uint32_t* pErrCode);
TVX_API uint32_t PutAttributeValue(PNODE attribute, const TVCHAR* pAttributeValue);
TVX_API uint32_t RemoveAttribute(PNODE element, const TVCHAR* pAttributeName);
TVX_API uint32_t SetAttribute(PNODE element, const TVCHAR* pAttributeName,
                              const TVCHAR* pAttributeValue);
/* XPath 1.0 from the document node. Null eleBuf: stores the count, returns
 * RC_OK. RC_NO_MATCH (count untouched) when nothing is selected; RC_FAILED
 * (count 0) for a malformed expression. */
TVX_API uint32_t SelectNodes(HTVXDOC document, const TVCHAR* pXPath, PNODE* eleBuf,
                             uint64_t eleBufSize, uint64_t* pNumElements);
TVX_API uint32_t SelectNodesInElement(PNODE element, const TVCHAR* pXPath, PNODE* eleBuf,
                                      uint64_t eleBufSize, uint64_t* pNumElements);
/* 1 when the element's first text-or-CDATA child is a CDATA section, else 0. */
TVX_API int32_t NodeHasCData(PNODE element);

/* ============================ Traverser API ================================== */

/* Opens pFilePath (as XML, else as a combined image), or reads bin/size as a
 * combined image, or (no path, no bytes) makes a new document whose root is
 * pszRootName ("root" when null). On success stores the document (release
 * with xpCloseDoc) and its root traverser. On failure the process-wide last
 * error (xpGetLastError(NULL)) tells why. */
TVX_API uint32_t xpCreateDoc(HTVXDOC* ppDoc, HXPTRAVERSER* ppRoot, const TVCHAR* pFilePath,
                             const uint8_t* bin, uint64_t size, const TVCHAR* pszRootName);
/* Saves to a file or returns a buffer owned by the document (valid until
 * xpCloseDoc) according to options (XP_SERIALIZE_*). */
TVX_API uint32_t xpSerializeDoc(HTVXDOC doc, const TVCHAR* pFilePath, uint8_t** ppBuf,
                                uint64_t* pSize, uint32_t options);
/* Same function as DeleteDoc. */
TVX_API void xpCloseDoc(HTVXDOC doc);
TVX_API uint32_t xpSetAppData(HTVXDOC doc, const uint8_t* pAppData, uint64_t appDataSize);
/* The document's last error, or the process-wide one for a null doc. */
TVX_API uint32_t xpGetLastError(HTVXDOC doc);
TVX_API HXPTRAVERSER xpGetParent(HXPTRAVERSER traverser);
/* Child elements (pXPath null) or the nodes pXPath selects from this node. */
TVX_API HXPTRAVERSER xpGetChild(HXPTRAVERSER traverser, const TVCHAR* pXPath);
TVX_API HXPTRAVERSER xpGetNextSibling(HXPTRAVERSER traverser);
/* All attributes (null name) or the one named; the name must be a QName. */
TVX_API HXPTRAVERSER xpGetAttribute(HXPTRAVERSER traverser, const TVCHAR* pAttributeName);
TVX_API uint64_t xpListGetCount(HXPTRAVERSER traverser);
TVX_API HXPTRAVERSER xpListGetNext(HXPTRAVERSER traverser);
/* Reads the node and its element subtree into a record owned by the document. */
TVX_API uint32_t xpReadNode(HXPTRAVERSER traverser, XP_NODE_INFO** ppNodeInfo);
/* XP_MODIFY_ADD_CHILD takes a record tree of at most 4096 levels that
 * describes at most 1000000 elements (a record that several child arrays
 * share counts once per use); a larger one is refused before anything is
 * built (last error 101, record "invalid node info: ..."). */
TVX_API HXPTRAVERSER xpModifyNode(HXPTRAVERSER traverser, const XP_NODE_INFO* pNodeInfo,
                                  uint32_t operation);
/* pNamespaces: space-separated xmlns:p='uri' declarations (at most 65536
 * units, as pXPath; a prefix declared twice takes the later URI), or null. */
TVX_API HXPTRAVERSER xpXPathSelectNodes(HXPTRAVERSER traverser, const TVCHAR* pXPath,
                                        const TVCHAR* pNamespaces);

/* ==================== Extensions beyond the 48 functions ====================
 * Everything below carries the prefix Tvx and follows the conventions above:
 * result codes (RC_*), caller buffers, no exceptions, any thread (one document
 * from one thread at a time). Arguments are checked as the 48 check theirs:
 * RC_BAD_PARAMETER and one record. An answer that is an ordinary outcome (a
 * node kind, a navigation step that finds no node, a failure query) writes no
 * record.
 * String results ("the string protocol"): the function returns the length in
 * units without the terminator; a null outBuf asks for it (RC_OK); a buffer of
 * fewer than length + 1 units gives RC_BUFFER_SHORT and is left untouched;
 * otherwise the string is copied with its terminator and RC_OK.
 * Byte results ("the byte protocol") are the same without a terminator.
 * None of this changes what the 48 functions do, log or return. */

/* ---- Why the last load or XPath expression failed --------------------------- */
#define TVX_FAILURE_NONE 0u            /* the last attempt succeeded, or none was made */
#define TVX_FAILURE_ARGUMENT 1u        /* the arguments were refused */
#define TVX_FAILURE_NOT_FOUND 2u       /* the file, or a folder on its path, does not exist */
#define TVX_FAILURE_ACCESS 3u          /* permission denied */
#define TVX_FAILURE_IO 4u              /* reading failed otherwise (a folder, a device error) */
#define TVX_FAILURE_TOO_LARGE 5u       /* input beyond the library's size limits */
#define TVX_FAILURE_ENCODING 6u        /* bytes invalid in the document's encoding, or no converter */
#define TVX_FAILURE_NOT_WELL_FORMED 7u /* not well-formed or not namespace-well-formed XML */
#define TVX_FAILURE_NO_BOUNDARY 8u     /* a combined image without its root end tag "</cmd>" */
#define TVX_FAILURE_TRUNCATED 9u       /* a combined image whose XML breaks off inside its root */
#define TVX_FAILURE_XPATH 10u          /* an expression or namespace list that does not compile or evaluate */
#define TVX_FAILURE_NO_MEMORY 11u
#define TVX_FAILURE_OTHER 12u

/* Which failure TvxGetLastFailure reports. */
#define TVX_LAST_LOAD 1u  /* CreateDocByFile, CreateDocByBin, xpCreateDoc, TvxLoadFile, TvxLoadBytes */
#define TVX_LAST_XPATH 2u /* SelectNodes, SelectNodesInElement, xpGetChild and xpXPathSelectNodes with
                             an expression, TvxEvaluate */

typedef struct TVX_FAILURE_INFO {
  uint32_t kind;   /* TVX_FAILURE_* */
  int32_t code;    /* the code of the failure's record: 0xC00CE000 + the engine's error number for
                      XML errors, the system's error number for file errors, else 0 */
  uint64_t line;   /* 1-based line in the XML text; 0 when unknown */
  uint64_t column; /* 1-based column in the XML text; for an XPath failure the 1-based position in
                      the expression (UTF-16 units); 0 when unknown */
  uint64_t offset; /* byte offset in the input (in a combined image, counted from the image's
                      start); UINT64_MAX when unknown */
} TVX_FAILURE_INFO;

/* The calling thread's last failure of a group (TVX_LAST_*). Every attempt of
 * the group replaces it; a success leaves kind TVX_FAILURE_NONE. Fills *pInfo
 * (may be null) and copies the reason, the engine's own text such as "Opening
 * and ending tag mismatch: a line 1 and b", by the string protocol ("" when
 * none). RC_BAD_PARAMETER for another group or a null pErrCode. */
TVX_API uint64_t TvxGetLastFailure(uint32_t group, TVX_FAILURE_INFO* pInfo, TVCHAR* outBuf,
                                   uint64_t outBufSize, uint32_t* pErrCode);

/* ---- Loading and saving with options ---------------------------------------- */
#define TVX_LOAD_KEEP_BLANKS 0x1u /* keep white-space-only text (the layout); default: dropped */
#define TVX_LOAD_IMAGE 0x2u       /* bytes are a combined image, as CreateDocByBin withAppData 1 */

/* As CreateDocByFile, with options (TVX_LOAD_*; 0 is exactly CreateDocByFile).
 * Caller releases the document with DeleteDoc. */
TVX_API HTVXDOC TvxLoadFile(const TVCHAR* pFilePath, uint32_t options, uint32_t* pErrCode);
/* XML text in any encoding a file may use (byte-order mark, declaration), read
 * as CreateDocByFile reads a file; with TVX_LOAD_IMAGE a combined image read
 * as CreateDocByBin withAppData 1 reads it. Caller releases with DeleteDoc. */
TVX_API HTVXDOC TvxLoadBytes(const uint8_t* pData, uint64_t dataSize, uint32_t options,
                             uint32_t* pErrCode);

#define TVX_SAVE_LF 0x1u     /* LF after top-level nodes instead of CR LF */
#define TVX_SAVE_INDENT 0x2u /* indent element content that holds no text (two spaces a level) */

/* As Save, with options (TVX_SAVE_*; 0 is exactly Save). */
TVX_API uint32_t TvxSaveFile(HTVXDOC document, const TVCHAR* pFilePath, uint32_t options);
/* The XML text (no application data) in the declared encoding, by the byte
 * protocol; options as TvxSaveFile. */
TVX_API uint64_t TvxSerialize(HTVXDOC document, uint32_t options, uint8_t* pBuf, uint64_t bufSize,
                              uint32_t* pErrCode);
/* One node's XML (an element with its subtree, an attribute as name="value",
 * text escaped) in UTF-8, by the byte protocol. */
TVX_API uint64_t TvxSerializeNode(PNODE node, uint8_t* pBuf, uint64_t bufSize, uint32_t* pErrCode);

/* ---- Node kinds, names, values, navigation ---------------------------------- */
#define TVX_NODE_ELEMENT 1u
#define TVX_NODE_ATTRIBUTE 2u /* also the namespace declarations GetAttributes lists */
#define TVX_NODE_TEXT 3u
#define TVX_NODE_CDATA 4u
#define TVX_NODE_ENTITY_REFERENCE 5u
#define TVX_NODE_PROCESSING_INSTRUCTION 7u /* the XML declaration too */
#define TVX_NODE_COMMENT 8u
#define TVX_NODE_DOCUMENT 9u

/* The kind (TVX_NODE_*) of a flat handle's node or a traverser's node. */
TVX_API uint32_t TvxGetNodeKind(PNODE node, uint32_t* pKind);
TVX_API uint32_t TvxGetTraverserKind(HXPTRAVERSER traverser, uint32_t* pKind);

/* Name as XPath's name() gives it: an element's or attribute's qualified
 * name, a processing instruction's target, "" for other kinds. String protocol. */
TVX_API uint64_t TvxGetNodeName(PNODE node, TVCHAR* outBuf, uint64_t outBufSize, uint32_t* pErrCode);
/* The node's XPath string-value: an element's or the document's descendant
 * text, an attribute's value, the content of text, CDATA, comment and
 * processing instruction. String protocol. */
TVX_API uint64_t TvxGetNodeString(PNODE node, TVCHAR* outBuf, uint64_t outBufSize,
                                  uint32_t* pErrCode);

#define TVX_FIRST_CHILD 1u         /* any kind */
#define TVX_LAST_CHILD 2u
#define TVX_NEXT_SIBLING 3u
#define TVX_PREVIOUS_SIBLING 4u
#define TVX_PARENT 5u              /* the root element's parent is the document node */
#define TVX_FIRST_CHILD_ELEMENT 6u /* element kinds only */
#define TVX_NEXT_SIBLING_ELEMENT 7u

/* One step from node (TVX_FIRST_CHILD ...). Stores a new handle (caller
 * releases with DeleteNode) or, when there is no such node, null with RC_OK
 * and no record. Attributes have no siblings here; their parent is their element. */
TVX_API uint32_t TvxGetRelative(PNODE node, uint32_t relation, PNODE* pResult);

/* ---- XPath 1.0 to any result type -------------------------------------------- */
typedef struct tvx_xpath_result_s* HTVXRESULT;

#define TVX_RESULT_NODESET 1u
#define TVX_RESULT_BOOLEAN 2u
#define TVX_RESULT_NUMBER 3u
#define TVX_RESULT_STRING 4u

/* Evaluates pXPath with context node `context`, or the document node of
 * `document` when context is null (one of them must be given). pNamespaces:
 * space-separated xmlns:p='uri' declarations as for xpXPathSelectNodes, or
 * null. Stores a result the caller releases with TvxFreeResult. A malformed
 * expression or namespace list: RC_FAILED, *pResult null, and the position in
 * TvxGetLastFailure(TVX_LAST_XPATH). Namespace-axis nodes are left out of node sets. */
TVX_API uint32_t TvxEvaluate(HTVXDOC document, PNODE context, const TVCHAR* pXPath,
                             const TVCHAR* pNamespaces, HTVXRESULT* pResult);
TVX_API void TvxFreeResult(HTVXRESULT result);
TVX_API uint32_t TvxGetResultType(HTVXRESULT result, uint32_t* pType);
/* Each converts any result type by XPath 1.0's boolean(), number(), string(). */
TVX_API uint32_t TvxGetResultBoolean(HTVXRESULT result, int32_t* pValue);
TVX_API uint32_t TvxGetResultNumber(HTVXRESULT result, double* pValue);
TVX_API uint64_t TvxGetResultString(HTVXRESULT result, TVCHAR* outBuf, uint64_t outBufSize,
                                    uint32_t* pErrCode);
/* Node sets: the count (0 for other types) and the node at index in document
 * order as a new handle (caller releases with DeleteNode). */
TVX_API uint64_t TvxGetResultNodeCount(HTVXRESULT result, uint32_t* pErrCode);
TVX_API uint32_t TvxGetResultNode(HTVXRESULT result, uint64_t index, PNODE* pNode);

/* ---- UTF-8 <-> UTF-16 ---------------------------------------------------------- */
/* Convert srcSize units of src (UINT64_MAX: up to its NUL) by the string
 * protocol. Malformed input (a bad or overlong UTF-8 sequence, a surrogate
 * encoded in UTF-8, an unpaired UTF-16 surrogate) gives RC_FAILED, the
 * buffer untouched, and one record. */
TVX_API uint64_t TvxUtf8ToUtf16(const char* src, uint64_t srcSize, TVCHAR* outBuf,
                                uint64_t outBufSize, uint32_t* pErrCode);
TVX_API uint64_t TvxUtf16ToUtf8(const TVCHAR* src, uint64_t srcSize, char* outBuf,
                                uint64_t outBufSize, uint32_t* pErrCode);

/* The library's version, "MAJOR.MINOR.PATCH"; a static string. */
TVX_API const char* TvxVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* ZYRKALTARVEX_H */
