// An input document: read as a combined image when the library divides it,
// else as plain XML text, in any encoding a file may use.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// How plain XML is read. A combined image is always read as the library's
// CreateDocByBin reads it.
enum class Layout {
  kNormal,  // white-space-only text dropped, as the library loads a file
  kKept,    // white-space-only text kept, so that a write keeps the file's layout
};

struct Input {
  std::string label;           // the file name, or "standard input"
  zyrkaltarvex::Bytes raw;     // the bytes as read
  zyrkaltarvex::Document doc;  // the loaded document
  bool image = false;          // read as a combined image
  bool layoutKept = false;     // plain XML read with its white space
  size_t xmlSize = 0;          // bytes of the XML part within raw
  zyrkaltarvex::Bytes appData; // application data (empty for plain XML)
};

// The outcome of trying both readings; doc is empty when neither loads.
struct Reading {
  Input input;
  std::string problem;  // why it did not load: "LABEL:LINE:COLUMN: reason"
};

Reading TryLoad(std::string label, zyrkaltarvex::Bytes raw, Layout layout = Layout::kNormal);
// Fails with kExitBadInput when the file does not load.
Input Load(const std::string& path, Layout layout = Layout::kNormal);
// The file as plain XML only (never divided as an image).
zyrkaltarvex::Document LoadXml(const std::string& path);

// What the document is written back as: the combined image when it was read
// as one (the application data kept); plain XML in the file's encoding (UTF-16
// keeps its byte order and byte-order mark), read with its layout as the file
// had it (its line ends, LF or CR LF, kept), else in the library's
// serialization of a file.
zyrkaltarvex::Bytes OutputBytes(const Input& input);
// The document's XML text without application data, as Save writes it.
zyrkaltarvex::Bytes XmlText(const zyrkaltarvex::Document& doc);

std::string Label(const std::string& path);

}  // namespace tarvex_tool
