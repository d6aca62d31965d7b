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
 * count entries. A string with an unpaired surrogate (a value, a name, an
 * XPath expression, a file path) is refused as one with a control character
 * is: RC_FAILED (traverser last error 100) and a record; a path with one
 * names no file. Every function may be called from any thread, but one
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

/* The deepest element nesting: the root element is level 1, and no element
 * is more than TVX_MAX_ELEMENT_DEPTH levels down. Every load (files, text,
 * images, and the division of an image) refuses a deeper document as not
 * well formed; every edit of either API that would nest deeper (append,
 * replace, xpModifyNode) is refused and changes nothing. */
#define TVX_MAX_ELEMENT_DEPTH 4096

/* Loads read no file and open no connection beyond the document itself:
 * external entities are left unread, as a non-validating XML processor may.
 * A reference to one in content stays in the tree as an entity reference
 * node (TVX_NODE_ENTITY_REFERENCE) without children or value: walks and
 * XPath find no text in it, element walks pass over it, and saves write it
 * back as "&name;". A reference to an external parameter entity is written
 * back as "%name;"; the entity declarations after it are kept but not used,
 * unless the document says standalone="yes". Each CDATA section loads as a
 * node of its own, as the document wrote it. */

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

/* ==================== How the 48 functions report ===========================
 * - pErrCode: a function that returns a handle, size or count stores a code
 *   (RC_*) through its last parameter whenever that pointer is not null; a
 *   function that only acts returns the code.
 * - Bad arguments (a required pointer null, a pointer and a size that
 *   contradict): one ERROR record naming the pointers ("Bad parameter. ..."
 *   in the flat API; the traverser API's own texts below), RC_BAD_PARAMETER
 *   where it can be given, nothing changed.
 * - Flat string results: the length in units without the terminator. A null
 *   outBuf only measures (RC_OK). A buffer of at least length + 1 units gets
 *   the string and its terminator; a shorter one: RC_BUFFER_SHORT, buffer
 *   untouched, result 0 (GetAttributeValue: still the length).
 * - Handle arrays: a null array asks for the count; an array too small gives
 *   RC_BUFFER_SHORT with nothing written. Every handle written or returned is
 *   new and the caller's (DeleteNode), even for a node it already holds.
 * - Records: ERROR (level 101) for failures; WARNING (100) for outcomes met
 *   in normal use (no such node, nothing selected, a load that failed);
 *   INFO (105) for notices. The default log level writes errors only
 *   (docs/logging.md lists which outcome is logged at which level). The
 *   default log is obrix_kt_diziravo_comlib.log in $TMPDIR or, when TMPDIR
 *   is unset or empty, in the user's own directory /tmp/zyrkal-<uid>
 *   (created 0700; no log when it is not a directory of that user alone),
 *   a file of that user created 0600. */

/* =========================== Flat API: documents =========================== */

/* Loads an XML file, read in the encoding it declares or its byte-order mark
 * tells. Returns a new document (caller releases with DeleteDoc) with RC_OK;
 * null with RC_FAILED for a missing, unreadable or malformed file (or one of
 * 2 GiB or more: a pipe or device is read up to that bound and no further,
 * and a FIFO without a writer reads as empty at once), or RC_BAD_PARAMETER. A failed load writes one WARNING record
 * "load(PATH) failed. [reason(code)]" and no error record; TvxGetLastFailure
 * tells why. */
TVX_API HTVXDOC CreateDocByFile(const TVCHAR* pFilePath, uint32_t* pErrCode);

/* Makes a document holding an XML declaration (version "1.0" and encoding
 * "utf-8" when null) and an empty root element pszRootName. The version must
 * be "1." followed by digits and the encoding an XML encoding name that the
 * library can write (UTF-8, UTF-16, ISO-8859-x, US-ASCII, and what iconv
 * converts), else RC_BAD_PARAMETER; a root name that is not a QName gives
 * RC_FAILED. Caller releases the document with DeleteDoc. */
TVX_API HTVXDOC CreateNewDoc(const TVCHAR* pszRootName, const TVCHAR* pszVersion,
                             const TVCHAR* pszEncoding, uint32_t* pErrCode);

/* Releases a document of either API with everything it owns. Null is a no-op
 * without a record. Node handles taken from a flat document stay valid (and
 * still need DeleteNode). Same function as xpCloseDoc. */
TVX_API void DeleteDoc(HTVXDOC document);

/* Writes the XML text (never the application data) to pFilePath in the
 * declared encoding, CR LF after each top-level node. An existing file is
 * replaced only when the caller may open it for writing (else RC_FAILED, the
 * file unchanged; the traverser's last error is then XPERR_ACCESS_DENIED); it
 * keeps its owner, group, mode and hard links, a symbolic link keeps pointing
 * at it, and on failure the previous content is intact. The new text goes to
 * a new file renamed over the old one or, where that could not keep the
 * owner or links (or the folder cannot be written), through the existing
 * file after reserving its size. Devices are written directly. A document
 * without a root element is not written (RC_FAILED, the file untouched). RC_OK,
 * RC_FAILED (ERROR records "save() failed." and "SaveDoc() failed.
 * pFilePath[PATH]"), RC_BAD_PARAMETER.
 * Characters the declared encoding lacks are written as character references
 * in text and attribute values. In a name, a CDATA section, a comment, a
 * processing instruction or the document type declaration no reference can
 * stand for them: RC_FAILED, nothing written, the first record naming the
 * cause ("save() failed. The character U+20AC in a CDATA section cannot be
 * written in the encoding ISO-8859-1."). The same holds for
 * GetXMLandAppDataBin ("serialization failed. ...") and xpSerializeDoc
 * (last error XPERR_FAILED), and for a document declared in a four-byte
 * encoding (UTF-32, UCS-4) or in UTF-7, which a load cannot read. */
TVX_API uint32_t Save(HTVXDOC document, const TVCHAR* pFilePath);

/* ====================== Flat API: byte images =============================== */

/* Makes a document from UTF-8 bytes. withAppData 1: the bytes are a combined
 * image, divided just after the root's end tag "</cmd>" into XML text and
 * application data; any other value: all bytes are XML text, no application
 * data. RC_FAILED: not well formed (ERROR records, unlike CreateDocByFile:
 * "loadXML() failed. pXMLData[...]" and "LoadXMLData() failed.", or for an
 * image "DivideXMLandAppData() failed."), or an image without "</cmd>" (ERROR
 * "findApplicationData() failed."); RC_XML_MALFORMED: an image's XML breaks
 * off inside its root. Input of 4 GiB or more, or an XML part of 2 GiB or
 * more: RC_FAILED. Caller releases with DeleteDoc. */
TVX_API HTVXDOC CreateDocByBin(const uint8_t* pXMLbyteData, uint64_t dataSize,
                               uint32_t withAppData, uint32_t* pErrCode);

/* Writes the combined image (XML text without its final CR LF, then the
 * application data). Null buffer: returns the size with RC_OK. Short buffer:
 * returns the size with RC_BUFFER_SHORT, buffer untouched. RC_TOO_LARGE (0)
 * when the XML text is 4 GiB or longer. */
TVX_API uint64_t GetXMLandAppDataBin(HTVXDOC document, uint8_t* pDataBuf,
                                     uint64_t dataBufSize, uint32_t* pErrCode);

/* Copies the application data by the same size protocol (0 with RC_OK when
 * there is none). */
TVX_API uint64_t GetAppData(HTVXDOC document, uint8_t* pBuf, uint64_t bufSize,
                            uint32_t* pErrCode);

/* Replaces the application data with a copy of appDataSize bytes; size 0
 * clears it (pAppData may then be null). A size with a null pointer:
 * RC_BAD_PARAMETER, the data kept. A failed copy (RC_FAILED) keeps the
 * previous data. */
TVX_API uint32_t SetAppData(HTVXDOC document, const uint8_t* pAppData, uint64_t appDataSize);

/* ====================== Flat API: elements =================================== */
/* Functions that return a handle store RC_OK with it, or a non-zero code with
 * null. "Element" below may be any node handle unless a function says so. */

/* The root element (the document node's first element child) as a new handle.
 * RC_FAILED when there is none. Each call gives a new handle. */
TVX_API PNODE GetDocumentElement(HTVXDOC document, uint32_t* pErrCode);
/* Releases a node handle; the tree is not changed. Null writes one WARNING
 * record "Bad parameter. node[...]" and does nothing else. */
TVX_API void DeleteNode(PNODE node);
/* Appends a new empty element pElementName (in pNamespaceURI when not null) as
 * the last child of element and returns its handle. Exactly
 * CreateElementWithValue(element, pElementName, NULL, pNamespaceURI, 0, ...). */
TVX_API PNODE CreateElement(PNODE element, const TVCHAR* pElementName,
                            const TVCHAR* pNamespaceURI, uint32_t* pErrCode);
/* Appends a new element as the last child of element, whose value is pValue
 * as text (valueIsCDATA 0) or as one CDATA section (otherwise); pValue and
 * pNamespaceURI may be null. RC_FAILED (ERROR "CreateElementOnNode() is
 * failed.") for a name that is not a QName or a parent that cannot hold it. */
TVX_API PNODE CreateElementWithValue(PNODE element, const TVCHAR* pElementName,
                                     const TVCHAR* pValue, const TVCHAR* pNamespaceURI,
                                     int32_t valueIsCDATA, uint32_t* pErrCode);
/* Direct child elements whose qualified name equals pElementName exactly
 * (prefix and case included), in document order; returns their number.
 * Null elementsBuf: the count, *pReadedNumElements 0. Otherwise fills the array
 * when it is large enough and sets *pReadedNumElements to the handles written;
 * too small: RC_BUFFER_SHORT, *pReadedNumElements 0, array untouched. */
TVX_API uint64_t GetElementsByElementName(PNODE element, const TVCHAR* pElementName,
                                          PNODE* elementsBuf, uint64_t elementsBufSize,
                                          uint64_t* pReadedNumElements, uint32_t* pErrCode);
/* Every direct child element, by the same protocol as GetElementsByElementName.
 * An element without child elements: 0 with RC_OK and no record. */
TVX_API uint64_t GetAllChildElements(PNODE element, PNODE* elementsBuf,
                                     uint64_t elementsBufSize,
                                     uint64_t* pReadedNumElements, uint32_t* pErrCode);
/* The first child that is an element (text, comments and PIs skipped). None:
 * null with RC_FAILED and two records, a WARNING from the node routine and the
 * ERROR "GetFirstChildOnNode() failed.": a walk that asks every leaf logs an
 * error per leaf (TvxGetRelative walks without records). */
TVX_API PNODE GetFirstChild(PNODE element, uint32_t* pErrCode);
/* The next sibling that is an element. After the last one: null with RC_FAILED
 * and one WARNING record "get_nextSibling() failed.". */
TVX_API PNODE GetNextSibling(PNODE element, uint32_t* pErrCode);
/* Parent of any kind: the root element's parent is the document node, and an
 * attribute has none. No parent: null, RC_FAILED, WARNING "get_parentNode()
 * failed.". */
TVX_API PNODE GetParentNode(PNODE element, uint32_t* pErrCode);
/* Copies the element (with its subtree when deep == 1 exactly; any other value
 * copies the element and its attributes only) and appends the copy as the
 * last child of the element's parent; returns the copy's handle. RC_FAILED
 * (ERROR "CloneNodeOnSameLevel() failed.") for a node that is no element, has
 * no parent, or is the root element (a document holds one). */
TVX_API PNODE CloneElement(PNODE element, int32_t deep, uint32_t* pErrCode);
/* The node's qualified name by the flat string protocol ("#text", "#comment"
 * and the like for other kinds); a short buffer gives 0 with RC_BUFFER_SHORT. */
TVX_API uint64_t GetElementName(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                uint32_t* pErrCode);
/* Moves pAppend's node (from wherever it is in the same document, or detached)
 * to the end of element's children; returns a new handle of it (pAppend stays
 * valid too). Nodes of another document: RC_FAILED, ERROR "node belongs to
 * another document."; the engine's refusal (a node into its own subtree):
 * RC_FAILED, ERROR "appendChild() failed.". */
TVX_API PNODE AppendChild(PNODE element, PNODE pAppend, uint32_t* pErrCode);
/* Detaches the node with its subtree from its parent: RC_OK, or RC_FAILED
 * when it has no parent (a second call). The handle stays valid and still
 * needs DeleteNode; the detached subtree is freed with its last handle. */
TVX_API uint32_t RemoveElement(PNODE targetElement);
/* Puts replaceElement's node in place of childElement, a child of element;
 * returns a new handle of the removed (now detached) child. childElement not
 * a child of element: RC_FAILED, ERROR "replaceChild() failed." and
 * "ReplaceChildNode() failed.". */
TVX_API PNODE ReplaceChild(PNODE element, PNODE replaceElement, PNODE childElement,
                           uint32_t* pErrCode);

/* ================= Flat API: values, attributes, XPath ======================= */

/* Element or attribute (other kinds: RC_FAILED, ERROR "QueryInterface()
 * failed."). valueIsCDATA 0: all children are replaced by one text node
 * holding textValue; otherwise a CDATA section holding it is appended after
 * the existing content. An attribute's value is its text child, as in the
 * DOM: either way textValue becomes its value. A character the XML cannot
 * hold (a C0 control other than tab, LF, CR; an unpaired surrogate):
 * RC_FAILED. */
TVX_API uint32_t SetElementValue(PNODE element, const TVCHAR* textValue, int32_t valueIsCDATA);
/* Text of the node's first text or CDATA child ("" when none, length 0 with
 * RC_OK), by the flat string protocol; works on any node handle. For an
 * attribute (namespace declarations included) its value. */
TVX_API uint64_t GetElementValue(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                 uint32_t* pErrCode);
/* All descendant text of an element, concatenated; an attribute's value. Any
 * other kind: RC_FAILED.
 * An empty text returns 0 with RC_OK, writes the WARNING record "valueSize is
 * 0." and leaves the buffer untouched (no terminator written). */
TVX_API uint64_t GetElementText(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                uint32_t* pErrCode);
/* The element's attributes (namespace declarations included, as attribute
 * nodes) as new handles; returns their number. Null attBuf: the count,
 * *pNumAttribute 0. Too small: RC_BUFFER_SHORT, *pNumAttribute 0, nothing
 * written. No attributes: 0, RC_OK. A node without attributes of its own
 * (text, comment): RC_FAILED, WARNING "pAttributeList is NULL.". */
TVX_API uint64_t GetAttributes(PNODE element, PNODE* attBuf, uint64_t attBufSize,
                               uint64_t* pNumAttribute, uint32_t* pErrCode);
/* An attribute's qualified name: exactly GetElementName on that handle. */
TVX_API uint64_t GetAttributeName(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                  uint32_t* pErrCode);
/* The node's own value (an attribute's value; the content of a text, CDATA,
 * comment or PI) by the flat string protocol, except that RC_BUFFER_SHORT
 * still returns the length. An element has none: 0 with RC_FAILED and the
 * ERROR record "elementValue.vt is not VT_BSTR. vt[1]" (TvxGetNodeKind asks
 * the kind without a record). */
TVX_API uint64_t GetAttributeValue(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                   uint32_t* pErrCode);
/* Replaces an attribute node's value. Not an attribute: RC_FAILED, ERROR
 * "QueryInterface() failed.". */
TVX_API uint32_t PutAttributeValue(PNODE attribute, const TVCHAR* pAttributeValue);
/* Removes the element's attribute of that qualified name (an "xmlns" or
 * "xmlns:p" name removes that declaration, when nothing uses it). An absent
 * attribute: RC_OK. Not an element: RC_FAILED. */
TVX_API uint32_t RemoveAttribute(PNODE element, const TVCHAR* pAttributeName);
/* Adds the attribute, or overwrites its value when present ("xmlns" or
 * "xmlns:p" declares a namespace). RC_FAILED (ERROR "setAttribute() failed.")
 * for a name that is not a QName, a prefix not declared in scope, a value the
 * XML cannot hold, or a node that is no element. */
TVX_API uint32_t SetAttribute(PNODE element, const TVCHAR* pAttributeName,
                              const TVCHAR* pAttributeValue);
/* XPath 1.0 node-set expression with the document node as context, under the
 * selection namespaces the traverser API set on the document (none by
 * default). Null eleBuf: stores the count, RC_OK. Then with an array of at
 * least that many entries: fills it in document order, RC_OK; smaller:
 * RC_BUFFER_SHORT, nothing written. Nothing selected: RC_NO_MATCH, count
 * untouched, WARNING "xpath nodes is not exist. [EXPR]". A malformed or
 * non-node-set expression: RC_FAILED, count 0, WARNING "selectNodes()
 * failed." and ERROR "SelectNodesByXpath() failed." (TvxEvaluate takes any
 * result type). Elements, attributes, text nodes or the document node alike. */
TVX_API uint32_t SelectNodes(HTVXDOC document, const TVCHAR* pXPath, PNODE* eleBuf,
                             uint64_t eleBufSize, uint64_t* pNumElements);
/* As SelectNodes, with the node `element` as the context node. */
TVX_API uint32_t SelectNodesInElement(PNODE element, const TVCHAR* pXPath, PNODE* eleBuf,
                                      uint64_t eleBufSize, uint64_t* pNumElements);
/* 1 when the node's first text-or-CDATA child is a CDATA section, else 0 (also
 * for null, without a record). Writes a WARNING trace record "child nodes
 * count = N" (code 77777) on every call. */
TVX_API int32_t NodeHasCData(PNODE element);

/* ============================ Traverser API ================================== */
/* A traverser document owns every traverser, list, node record and buffer it
 * hands out; none is released before xpCloseDoc. Functions that return a
 * traverser or list give null on failure and set the document's last error
 * (xpGetLastError): XPERR_NONE with null means "nothing there". A null
 * traverser argument: ERROR "FUNCTION: invalid node-traverser.", null (0 or
 * RC_BAD_PARAMETER for the functions that return a count or code), no last
 * error changed. */

/* Opens pFilePath (as XML, else as a combined image; bin, size, pszRootName
 * then ignored), or reads bin/size as a combined image, or (no path, no bytes)
 * makes a new document whose root is pszRootName ("root" when null). On
 * success stores the document (release with xpCloseDoc) and its root
 * traverser and returns RC_OK; otherwise writes neither and returns the code
 * (RC_BAD_PARAMETER for null out pointers or only one of bin and size), with
 * the process-wide last error (xpGetLastError(NULL)): XPERR_NOT_FOUND,
 * XPERR_ACCESS_DENIED, XPERR_FAILED (not XML, not an image), ... Opening a
 * combined image writes the WARNING load record of the XML attempt first. */
TVX_API uint32_t xpCreateDoc(HTVXDOC* ppDoc, HXPTRAVERSER* ppRoot, const TVCHAR* pFilePath,
                             const uint8_t* bin, uint64_t size, const TVCHAR* pszRootName);
/* With pFilePath and mode XP_SERIALIZE_FILE (or XP_SERIALIZE_BY_TARGET): saves
 * the XML text as Save does; XP_SERIALIZE_NO_OVERWRITE refuses an existing file
 * (RC_FAILED, last error XPERR_FILE_EXISTS, no record); a failed save sets
 * XPERR_NOT_FOUND when the folder is missing, else XPERR_FAILED. Without a path,
 * with ppBuf and pSize: XP_SERIALIZE_IMAGE (or BY_TARGET) stores a new buffer
 * with the combined image, XP_SERIALIZE_APPDATA one with the application data;
 * buffers belong to the document (valid until xpCloseDoc; never free them).
 * Other combinations: RC_BAD_PARAMETER, last error XPERR_INVALID_PARAMETER. */
TVX_API uint32_t xpSerializeDoc(HTVXDOC doc, const TVCHAR* pFilePath, uint8_t** ppBuf,
                                uint64_t* pSize, uint32_t options);
/* Same function as DeleteDoc: releases the document and everything it handed
 * out. Null is a no-op. */
TVX_API void xpCloseDoc(HTVXDOC doc);
/* As SetAppData on the document's XML. A failure: its code, ERROR "failed to
 * set application data to xml doc.", last error XPERR_FAILED. */
TVX_API uint32_t xpSetAppData(HTVXDOC doc, const uint8_t* pAppData, uint64_t appDataSize);
/* The document's last error (XPERR_*), or for a null doc the process-wide one
 * that the latest failed xpCreateDoc left. Success never resets either;
 * reading resets nothing; no record. */
TVX_API uint32_t xpGetLastError(HTVXDOC doc);
/* The parent as a list of one (an attribute's is its element; the root
 * element's is the document node). None: null, ERROR "failed to get parent
 * node.", XPERR_FAILED. */
TVX_API HXPTRAVERSER xpGetParent(HXPTRAVERSER traverser);
/* pXPath null: the child elements in document order (none: null, XPERR_NONE,
 * INFO "there's no node."). Otherwise the nodes pXPath selects with this node
 * as context, of any kind (none: null, XPERR_NONE, the WARNING "xpath nodes is
 * not exist. [EXPR]"; a malformed expression: null, XPERR_FAILED). */
TVX_API HXPTRAVERSER xpGetChild(HXPTRAVERSER traverser, const TVCHAR* pXPath);
/* The next sibling element as a list of one. After the last one, and always for
 * an attribute: null with XPERR_NONE (the WARNING "get_nextSibling() failed."
 * for an element). */
TVX_API HXPTRAVERSER xpGetNextSibling(HXPTRAVERSER traverser);
/* All attributes (null name; an element without any: null, XPERR_NONE, INFO
 * "there's no node.") or the one named, as a list of one (absent: null,
 * XPERR_NONE). A name that is not a QName: null, ERROR "invalid attribute
 * name.", XPERR_INVALID_PARAMETER. */
TVX_API HXPTRAVERSER xpGetAttribute(HXPTRAVERSER traverser, const TVCHAR* pAttributeName);
/* The number of entries of the list this traverser belongs to (at least 1),
 * whichever entry is asked. */
TVX_API uint64_t xpListGetCount(HXPTRAVERSER traverser);
/* The next entry of the list, or null after the last (no last error changed). */
TVX_API HXPTRAVERSER xpListGetNext(HXPTRAVERSER traverser);
/* Reads the node (name, value, CDATA flag) and, for an element, its attributes
 * and whole element subtree into a new record owned by the document (valid
 * until xpCloseDoc; never free it); stores it and returns RC_OK, else RC_FAILED
 * with the last error. Each element without attributes or child elements
 * writes INFO "there's no node."; trees deeper than the library's depth limit
 * fail. */
TVX_API uint32_t xpReadNode(HXPTRAVERSER traverser, XP_NODE_INFO** ppNodeInfo);
/* Changes the tree; pNodeInfo is the caller's, only read:
 * XP_MODIFY_SET_VALUE: pValue (valueIsCDATA for a new child) replaces an
 *   attribute's value, or an element's first text-or-CDATA child (kept of its
 *   kind; appended when none); returns this traverser.
 * XP_MODIFY_REMOVE (pNodeInfo may be null): removes the node; returns the next
 *   sibling element's traverser, else the parent's. This traverser stays valid.
 *   A namespace declaration (xmlns, xmlns:p) that a name in its scope still
 *   uses stays: null, XPERR_INVALID_PARAMETER, one record.
 * XP_MODIFY_ADD_ATTRIBUTE: sets pName=pValue on the element (xmlns:p=uri
 *   declares p); returns the attribute's traverser.
 * XP_MODIFY_ADD_CHILD: appends the element pName with its value, attributes
 *   and child records, recursively; returns its traverser. A record's xmlns
 *   and xmlns:p attributes are made as declarations with its element; its
 *   name is in pNamespaceURI when given, else in the namespace that its own
 *   declarations or the scope it is added to give its prefix, and no other
 *   declaration is made: a record read by xpReadNode adds back to the same
 *   start tags. A build that fails part-way takes out what it added (the
 *   tree is as it was). The record tree may have at
 *   most 4096 levels and describe at most 1000000 elements (a record that
 *   several child arrays share counts once per use); a larger one is refused
 *   before anything is built (record "invalid node info: ...").
 * Failure: null with XPERR_INVALID_PARAMETER (bad record or operation, adding
 * to an attribute) or XPERR_FAILED, and an ERROR record. */
TVX_API HXPTRAVERSER xpModifyNode(HXPTRAVERSER traverser, const XP_NODE_INFO* pNodeInfo,
                                  uint32_t operation);
/* The nodes pXPath selects with this node as context, as a list. pNamespaces:
 * space-separated xmlns:p='uri' declarations (at most 65536 units, as pXPath;
 * a prefix declared twice takes the later URI), or null to keep those an
 * earlier selection set on this document (they then hold for SelectNodes
 * too). following:: and preceding:: from an attribute or declaration follow
 * XPath 1.0 (following:: takes in the owner element's descendants), also in
 * location paths such as //@a/following::y; "." from a declaration's
 * traverser selects the declaration. None selected: null, XPERR_NONE. Malformed expression or
 * declarations: null, XPERR_FAILED. */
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
 * fewer than length + 1 units gives RC_BUFFER_SHORT (no record) and is left
 * untouched; otherwise the string is copied with its terminator and RC_OK.
 * Byte results ("the byte protocol") are the same without a terminator.
 * Functions that take a document accept one of either API (a traverser
 * document holds a flat one).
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
#define TVX_FAILURE_NO_BOUNDARY 8u     /* a combined image without its root end tag "</cmd>" (another
                                          root, or one that ends otherwise) */
#define TVX_FAILURE_TRUNCATED 9u       /* a combined image whose XML breaks off, or is malformed,
                                          inside its root cmd (RC_XML_MALFORMED) */
#define TVX_FAILURE_XPATH 10u          /* an expression or namespace list that does not compile or evaluate */
#define TVX_FAILURE_NO_MEMORY 11u
#define TVX_FAILURE_OTHER 12u

/* Which failure TvxGetLastFailure reports. */
#define TVX_LAST_LOAD 1u  /* CreateDocByFile, CreateDocByBin, xpCreateDoc, TvxLoadFile, TvxLoadBytes */
#define TVX_LAST_XPATH 2u /* SelectNodes, SelectNodesInElement, xpGetChild and xpXPathSelectNodes with
                             an expression, TvxEvaluate (an attribute lookup by name leaves it) */

typedef struct TVX_FAILURE_INFO {
  uint32_t kind;   /* TVX_FAILURE_* */
  int32_t code;    /* 0xC00CE000 + libxml2's error number for XML and XPath errors (the code
                      in the load's record), the system's error number (errno) for file
                      errors, else 0 (also for a combined image the division refused) */
  uint64_t line;   /* 1-based line in the XML text; 0 when unknown */
  uint64_t column; /* 1-based column in the XML text; for an XPath failure the 1-based position in
                      the expression (UTF-16 units) where libxml2 stopped compiling it, 0 for
                      errors found while evaluating; 0 when unknown */
  uint64_t offset; /* byte offset in the input where the parser stood (in a combined image,
                      counted from the image's start, its byte-order mark included);
                      UINT64_MAX when unknown (also for bytes that CreateDocByBin had to
                      convert, not being UTF-8) */
} TVX_FAILURE_INFO;

/* The calling thread's last failure of a group (TVX_LAST_*). Every attempt of
 * the group replaces it; a success leaves kind TVX_FAILURE_NONE (so does a
 * selection that finds nothing). xpCreateDoc of a file that loads neither as
 * XML nor as a combined image reports the XML load's failure. Fills *pInfo
 * (may be null) and copies the reason, the engine's own text such as "Opening
 * and ending tag mismatch: a line 1 and b", by the string protocol ("" when
 * none). Asking changes nothing. RC_BAD_PARAMETER for another group or a null
 * pErrCode. */
TVX_API uint64_t TvxGetLastFailure(uint32_t group, TVX_FAILURE_INFO* pInfo, TVCHAR* outBuf,
                                   uint64_t outBufSize, uint32_t* pErrCode);

/* ---- Loading and saving with options ---------------------------------------- */
#define TVX_LOAD_KEEP_BLANKS 0x1u /* keep white-space-only text (the layout); default: dropped */
#define TVX_LOAD_IMAGE 0x2u       /* bytes are a combined image, as CreateDocByBin withAppData 1 */

/* As CreateDocByFile, with options (TVX_LOAD_*; 0 is exactly CreateDocByFile,
 * records included); with TVX_LOAD_IMAGE the file is read whole as a combined
 * image. Other option bits: RC_BAD_PARAMETER. Caller releases the document
 * with DeleteDoc. */
TVX_API HTVXDOC TvxLoadFile(const TVCHAR* pFilePath, uint32_t options, uint32_t* pErrCode);
/* XML text in any encoding a file may use (byte-order mark, declaration), read
 * as CreateDocByFile reads a file (2 GiB at most); with TVX_LOAD_IMAGE a
 * combined image read as CreateDocByBin withAppData 1 reads it. Caller
 * releases with DeleteDoc. */
TVX_API HTVXDOC TvxLoadBytes(const uint8_t* pData, uint64_t dataSize, uint32_t options,
                             uint32_t* pErrCode);

#define TVX_SAVE_LF 0x1u     /* LF after top-level nodes instead of CR LF */
#define TVX_SAVE_INDENT 0x2u /* indent element content that holds no text (two spaces a level,
                                LF inside an element) */

/* As Save, with options (TVX_SAVE_*; 0 is exactly Save). Other option bits:
 * RC_BAD_PARAMETER. */
TVX_API uint32_t TvxSaveFile(HTVXDOC document, const TVCHAR* pFilePath, uint32_t options);
/* The XML text (no application data) in the declared encoding, by the byte
 * protocol; options as TvxSaveFile. The text is kept between the size query
 * and the fill while the document and the options stay the same. */
TVX_API uint64_t TvxSerialize(HTVXDOC document, uint32_t options, uint8_t* pBuf, uint64_t bufSize,
                              uint32_t* pErrCode);
/* One node's XML (an element with its subtree, an attribute or namespace
 * declaration as name="value", text escaped, CDATA, comment, processing
 * instruction; the document node as its children, each followed by LF) in
 * UTF-8, by the byte protocol. Declarations made on ancestors are not
 * repeated. */
TVX_API uint64_t TvxSerializeNode(PNODE node, uint8_t* pBuf, uint64_t bufSize, uint32_t* pErrCode);

/* ---- Node kinds, names, values, navigation ---------------------------------- */
#define TVX_NODE_ELEMENT 1u
#define TVX_NODE_ATTRIBUTE 2u /* also the namespace declarations GetAttributes lists */
#define TVX_NODE_TEXT 3u
#define TVX_NODE_CDATA 4u
#define TVX_NODE_ENTITY_REFERENCE 5u /* a reference to an external entity, left unread */
#define TVX_NODE_PROCESSING_INSTRUCTION 7u /* the XML declaration too */
#define TVX_NODE_COMMENT 8u
#define TVX_NODE_DOCUMENT 9u

/* The kind (TVX_NODE_*) of a flat handle's node or a traverser's node (for a
 * node list, of the entry's node). */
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
 * and no record. Only elements and the document node have children (an
 * attribute's text is its value); attributes and namespace declarations have
 * no siblings here, their parent is their element; a removed node has no
 * parent. Another relation: RC_BAD_PARAMETER. */
TVX_API uint32_t TvxGetRelative(PNODE node, uint32_t relation, PNODE* pResult);

/* ---- XPath 1.0 to any result type -------------------------------------------- */
typedef struct tvx_xpath_result_s* HTVXRESULT;

#define TVX_RESULT_NODESET 1u
#define TVX_RESULT_BOOLEAN 2u
#define TVX_RESULT_NUMBER 3u
#define TVX_RESULT_STRING 4u

/* Evaluates pXPath with context node `context`, or the document node of
 * `document` when context is null (one of them must be given; given both, the
 * context must be of that document). A namespace declaration is no context
 * (RC_BAD_PARAMETER). pNamespaces: space-separated xmlns:p='uri' declarations
 * as for xpXPathSelectNodes, or null for none; the document's own selection
 * namespaces are neither used nor changed. Stores a result the caller
 * releases with TvxFreeResult; it keeps its nodes valid after DeleteDoc, as
 * node handles do. A malformed expression or namespace list: RC_FAILED,
 * *pResult null, one record, and the position in
 * TvxGetLastFailure(TVX_LAST_XPATH). Namespace-axis nodes are left out of
 * node sets (and of their conversions). */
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
 * order as a new handle (caller releases with DeleteNode); an index from the
 * count on is RC_BAD_PARAMETER. */
TVX_API uint64_t TvxGetResultNodeCount(HTVXRESULT result, uint32_t* pErrCode);
TVX_API uint32_t TvxGetResultNode(HTVXRESULT result, uint64_t index, PNODE* pNode);

/* ---- UTF-8 <-> UTF-16 ---------------------------------------------------------- */
/* Convert srcSize units of src (UINT64_MAX: up to its NUL; a counted source
 * may hold NUL, converted as any character) by the string protocol. Malformed input (a bad or overlong UTF-8 sequence, a surrogate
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
