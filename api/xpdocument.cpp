// Holds one flat document and hands out traversers and byte buffers that remain its own. OpenFile
// or CreateFromBinary fills m_pXMLdata once, and a further load is refused while it is set;
// saving, serializing and the property and traverser calls then work on that same object. The flat
// functions do the work, and a failure reaches the caller as a result code, false or null, mostly
// with a coarser last error kept in the object. Success does not clear the last error, so it has
// meaning only after a failed call.
#define TVX_LOG_UNIT "tarvex/xpdocument"

#include "api/xpdocument.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "logging/log.h"
#include "platform/files.h"
#include "api/api.h"
#include "api/xptraverser.h"
#include "libtarvex/failure_slots.h"

namespace tvx {

namespace {

using log::LOG_ERROR;
using log::LOG_WARNING;

// The last error for a failed file read, by the C runtime's error number.
uint32_t LastErrorFromErrno(int error) noexcept {
  // EFBIG, EIO and an error of 0 take the default, so an oversized file or a short read without a
  // stream error ends as XPERR_FAILED.
  switch (error) {
    case ENOENT: return XPERR_NOT_FOUND;
    case ENOMEM: return XPERR_NO_MEMORY;
    case EACCES: return XPERR_ACCESS_DENIED;
    default: return XPERR_FAILED;
  }
}

// The folder part of a '/'-separated path: "." for a bare file name.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return u".";
  // For "/a.xml" the slash is at 0 and substr(0, 0) would give an empty name, so the root is
  // returned as such; "out/a.xml" gives "out".
  if (slash == 0) return u"/";
  return path.substr(0, slash);
}

using ByteSource = uint64_t (*)(HTVXDOC, uint8_t*, uint64_t, uint32_t*);

}  // namespace

// Defined here because destroying m_traversers needs the complete CXpTraverser, which the header
// only forward-declares.
CXpDocument::~CXpDocument() {
  // Traversers hold node handles of the flat document: release them first.
  m_traversers.clear();
  m_buffers.clear();
  m_pXMLdata.reset();
}

HTVXDOC CXpDocument::FlatHandle() const noexcept { return api::ToHandle(m_pXMLdata.get()); }

uint32_t CXpDocument::OpenFile(const char16_t* pFilePath) noexcept {
  if (m_pXMLdata) {
    TVX_LOG(LOG_WARNING, 0, "this instance already has valid XML document.");
    SetLastErrorCode(XPERR_ALREADY_LOADED);
    return RC_FAILED;
  }
  uint32_t code = RC_FAILED;
  if (HTVXDOC doc = CreateDocByFile(pFilePath, &code)) {
    m_pXMLdata.reset(api::FlatDoc(doc));
    return RC_OK;
  }
  // Not XML alone (or not readable): try the file as a combined image. Should
  // that fail too, the XML load's failure is the one the thread keeps: it
  // tells more of a file than the division does.
  KeptFailure xmlFailure(FailureGroup::kLoad);
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  const uint32_t readCode = ReadWholeFile(pFilePath, &bytes, &size);
  if (readCode != RC_OK) return readCode;
  HeapPtr<uint8_t> owned(bytes);
  // An empty file still arrives with a non-null pointer, since ReadWholeFile allocates at least
  // one byte, so it is tried as an image and does not take the branch that creates a new "root"
  // document.
  const uint32_t imageCode = CreateFromBinary(owned.get(), size, nullptr);
  if (imageCode == RC_OK) xmlFailure.Discard();
  return imageCode;
}

// Works down a chain of steps that leave their failure in error; once the parameters are accepted,
// only a full read returns early and the other paths meet at the mapping at the end. On such a
// failure *ppBuf is null and *pSize is untouched.
uint32_t CXpDocument::ReadWholeFile(const char16_t* pFilePath, uint8_t** ppBuf,
                                    uint64_t* pSize) noexcept {
  if (!pFilePath || !ppBuf || !pSize) {
    TVX_LOG(LOG_ERROR, 0, "invalid param.");
    SetLastErrorCode(XPERR_FAILED);
    return RC_FAILED;
  }
  *ppBuf = nullptr;
  int error = 0;
  HeapPtr<uint8_t> buffer;
  platform::FileStatus status;
  if ((error = platform::GetFileStatus(pFilePath, status)) != 0) {
    TVX_LOG(LOG_WARNING, error, "failed to get stat of file[%s].", pFilePath);
  } else if (status.size >= kMaxFileSize) {
    // The size must fit a signed 32-bit count; larger files are refused.
    error = EFBIG;
    TVX_LOG(LOG_ERROR, error, "file is too large to read[%s].", pFilePath);
  } else {
    const uint64_t size = status.size;
    // Cleared so that a value left by an earlier call is not reported; ENOMEM stands in when
    // malloc sets nothing.
    errno = 0;
    // malloc(0) may return null, which would pass for a memory shortage, so an empty file gets one
    // byte; its fread then returns 0, equals size and succeeds.
    buffer.reset(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
    if (!buffer) {
      error = errno ? errno : ENOMEM;
      TVX_LOG(LOG_ERROR, error, "memory shortage:%u bytes required.", size);
    } else if (FILE* file = platform::OpenFile(pFilePath, "rb", error); !file) {
      TVX_LOG(LOG_ERROR, error, "failed to open file[%s].", pFilePath);
      if (error == 0) error = EIO;  // the mapping below then gives 100
    } else {
      errno = 0;
      const size_t read = std::fread(buffer.get(), 1, size, file);
      error = std::ferror(file) ? (errno ? errno : EIO) : 0;
      std::fclose(file);
      // A file that shrank after its status was taken gives fewer bytes with no stream error:
      // error stays 0, yet the read fails. One that grew is cut at the earlier size.
      if (read == size) {
        *ppBuf = buffer.release();
        *pSize = size;
        return RC_OK;
      }
      TVX_LOG(LOG_ERROR, error, "failed to read contents of file[%s].", pFilePath);
    }
  }
  SetLastErrorCode(LastErrorFromErrno(error));
  return RC_FAILED;
}

uint32_t CXpDocument::CreateFromBinary(const uint8_t* pBytes, uint64_t size,
                                       const char16_t* pRootName) noexcept {
  if (m_pXMLdata) {
    TVX_LOG(LOG_WARNING, 0, "this instance already has valid XML document.");
    SetLastErrorCode(XPERR_ALREADY_LOADED);
    return RC_FAILED;
  }
  uint32_t code = RC_FAILED;
  // Only null bytes together with size 0 ask for a new document; null bytes with a nonzero size
  // still go to the image loader.
  HTVXDOC doc = (pBytes || size)
                    ? CreateDocByBin(pBytes, size, 1, &code)
                    : CreateNewDoc(pRootName ? pRootName : u"root", nullptr, nullptr, &code);
  if (!doc) {
    SetLastErrorCode(XPERR_FAILED);
    // A missing document never yields RC_OK, even if the called function left that in code.
    return code != RC_OK ? code : RC_FAILED;
  }
  m_pXMLdata.reset(api::FlatDoc(doc));
  return RC_OK;
}

uint32_t CXpDocument::SaveToFile(const char16_t* pFilePath, uint32_t saveOption,
                                 bool noOverwrite) noexcept {
  // Tested before the option, so an existing file gives XPERR_FILE_EXISTS whatever saveOption is.
  if (noOverwrite && pFilePath && platform::FileExists(pFilePath)) {
    SetLastErrorCode(XPERR_FILE_EXISTS);
    return RC_FAILED;
  }
  if (saveOption != 1) {
    TVX_LOG(LOG_ERROR, 0, "option %#x is not implemented.", saveOption);
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return RC_FAILED;
  }
  bool refusedExisting = false;
  const uint32_t code = noOverwrite ? SaveWithoutOverwrite(pFilePath, refusedExisting)
                                    : Save(FlatHandle(), pFilePath);
  if (code == RC_OK) return RC_OK;
  if (refusedExisting) {
    SetLastErrorCode(XPERR_FILE_EXISTS);  // the file appeared during the save
    return RC_FAILED;
  }
  TVX_LOG(LOG_ERROR, code, "failed to save xml document[%s].", pFilePath);
  // The last error is worked out from the state of the path after the failure, while the caller
  // receives the save's own code.
  SetLastErrorCode(ClassifySaveFailure(pFilePath));
  return code;
}

// The steps of Save, with a save that refuses an existing file in the same
// step that creates it, so that a file made after the existence test above
// is never overwritten.
uint32_t CXpDocument::SaveWithoutOverwrite(const char16_t* pFilePath,
                                           bool& refusedExisting) noexcept {
  refusedExisting = false;
  if (!m_pXMLdata || !pFilePath) return Save(FlatHandle(), pFilePath);
  if (m_pXMLdata->SaveDoc(pFilePath, /*noOverwrite*/ true)) return RC_OK;
  // SaveDoc tells only success or failure, so a file found at the path now is taken as the reason.
  if (platform::FileExists(pFilePath)) {
    refusedExisting = true;
    return RC_FAILED;
  }
  // WriteLog is called directly so that the record carries the unit "tarvex/tarvex" instead of
  // this file's TVX_LOG_UNIT.
  log::WriteLog("tarvex/tarvex", __LINE__, LOG_ERROR, 0, u"SaveDoc() failed. pFilePath[%s]",
                pFilePath);
  return RC_FAILED;
}

// For "out/a.xml", an existing file without write access gives XPERR_ACCESS_DENIED; otherwise the
// folder "out" decides: XPERR_NOT_FOUND if it is no directory, XPERR_FAILED if it is. Copying the
// path may throw, which must not leave a noexcept function, hence the catches.
uint32_t CXpDocument::ClassifySaveFailure(const char16_t* pFilePath) const noexcept {
  try {
    const std::u16string path = pFilePath ? pFilePath : u"";
    if (path.empty()) return XPERR_FAILED;
    // A file that is there but may not be written was refused, not replaced.
    if (platform::FileExists(pFilePath) && !platform::IsDirectory(pFilePath) &&
        !platform::MayWriteFile(pFilePath))
      return XPERR_ACCESS_DENIED;
    const std::u16string folder = FolderOf(path);
    return platform::IsDirectory(folder.c_str()) ? XPERR_FAILED : XPERR_NOT_FOUND;
  } catch (const std::bad_alloc&) {
    return XPERR_NO_MEMORY;
  } catch (...) {
    return XPERR_FAILED;
  }
}

uint32_t CXpDocument::SerializeToBuffer(uint8_t** ppBuf, uint64_t* pSize, uint32_t mode) noexcept {
  if (!ppBuf || !pSize) {
    TVX_LOG(LOG_ERROR, 0, "invalid parameter.");
    SetLastErrorCode(XPERR_INVALID_PARAMETER);
    return RC_BAD_PARAMETER;
  }
  ByteSource source = nullptr;
  // Only the masked bits choose the source; other bits in mode are ignored.
  switch (mode & XP_SERIALIZE_MODE_MASK) {
    case XP_SERIALIZE_IMAGE: source = &GetXMLandAppDataBin; break;
    case XP_SERIALIZE_APPDATA: source = &GetAppData; break;
    default:
      TVX_LOG(LOG_ERROR, 0, "wrong option: %#x.", mode);
      SetLastErrorCode(XPERR_INVALID_PARAMETER);
      return RC_BAD_PARAMETER;
  }
  uint32_t code = RC_FAILED;
  // This call without a buffer asks for the size; the one after the allocation passes the same
  // function a buffer of that size.
  const uint64_t size = source(FlatHandle(), nullptr, 0, &code);
  if (code != RC_OK) {
    SetLastErrorCode(XPERR_FAILED);
    return code;
  }
  // A size that reaches SIZE_MAX counts as a failed allocation, so it is not narrowed by malloc's
  // size_t parameter.
  HeapPtr<uint8_t> buffer(
      size < SIZE_MAX ? static_cast<uint8_t*>(std::malloc(size ? size : 1)) : nullptr);
  if (!buffer) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
  source(FlatHandle(), buffer.get(), size, &code);
  if (code != RC_OK) return code;
  try {
    // Taken before the move, which leaves buffer null. The address also serves as the map key, and
    // it is unique because the buffers already in the map are still allocated.
    uint8_t* address = buffer.get();
    m_buffers.emplace(address, OwnedBuffer{std::move(buffer), size});
    *ppBuf = address;
    *pSize = size;
    return RC_OK;
  } catch (...) {
    TVX_LOG(LOG_ERROR, 0, "memory shortage.");
    SetLastErrorCode(XPERR_NO_MEMORY);
    return RC_FAILED;
  }
}

CXpTraverser* CXpDocument::GetRootTraverser() noexcept {
  uint32_t code = RC_FAILED;
  PNODE root = GetDocumentElement(FlatHandle(), &code);
  if (!root) {
    TVX_LOG(LOG_ERROR, code, "failed to get document element.");
    SetLastErrorCode(XPERR_FAILED);
    return nullptr;
  }
  // Each call adds another traverser for the root, which takes over the handle and lives until the
  // document is destroyed.
  return CreateTraverser(root);
}

uint32_t CXpDocument::SetApplicationData(const uint8_t* pBytes, uint64_t size) noexcept {
  const uint32_t code = SetAppData(FlatHandle(), pBytes, size);
  if (code == RC_OK) return RC_OK;
  TVX_LOG(LOG_ERROR, code, "failed to set application data to xml doc.");
  SetLastErrorCode(XPERR_FAILED);
  return code;
}

CXpTraverser* CXpDocument::CreateTraverser(PNODE node) noexcept {
  if (!node) return nullptr;
  std::unique_ptr<CXpTraverser> traverser(new (std::nothrow) CXpTraverser(node, this));
  if (!traverser) {
    DeleteNode(node);  // nothing else would release it
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
  try {
    CXpTraverser* made = traverser.get();
    // If the vector cannot grow, the local pointer still owns the traverser, and its destruction
    // releases the node. Growth moves only the owning pointers, so traversers handed out earlier
    // keep their addresses.
    m_traversers.push_back(std::move(traverser));
    return made;
  } catch (...) {
    SetLastErrorCode(XPERR_NO_MEMORY);
    return nullptr;
  }
}

bool CXpDocument::SetDocumentProperty(const char16_t* pName, const char16_t* pValue) noexcept {
  if (!m_pXMLdata) {
    SetLastErrorCode(XPERR_FAILED);
    return false;
  }
  if (!m_pXMLdata->SetPropertyDoc(pName, pValue)) {  // the routine writes the record
    SetLastErrorCode(XPERR_FAILED);
    return false;
  }
  return true;
}

}  // namespace tvx
