// An input document: read as a combined image when the library divides it,
// else as plain XML text.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// How plain XML is read (white-space-only text kept or dropped).
enum class Layout { kNormal, kKept };

struct Input {
  std::string label;           // the file name, or "standard input"
  zyrkaltarvex::Bytes raw;     // the bytes as read
  zyrkaltarvex::Document doc;  // the loaded document
  bool image = false;          // read as a combined image
  size_t xmlSize = 0;          // bytes of the XML part within raw
  zyrkaltarvex::Bytes appData; // application data (empty for plain XML)
};

// The outcome of trying both readings; doc is empty when neither loads.
struct Reading {
  Input input;
  std::string problem;  // why it did not load
};

// `path` (when not empty or "-") names the file the bytes came from: plain
// XML is then loaded by the library's file load, which honours a UTF-16
// byte-order mark and the declared encoding; other bytes are read as UTF-8.
Reading TryLoad(std::string label, zyrkaltarvex::Bytes raw, const std::string& path = "");
// Fails with kExitBadInput when the bytes do not load.
Input Load(const std::string& path, Layout layout = Layout::kNormal);
// The file as plain XML only (never divided as an image).
zyrkaltarvex::Document LoadXml(const std::string& path);

// What the document is written back as: the combined image when it was read
// as one (the application data kept), else the XML text as a file holds it.
zyrkaltarvex::Bytes OutputBytes(const Input& input);
// The document's XML text without application data, ending with its line break.
zyrkaltarvex::Bytes XmlText(const zyrkaltarvex::Document& doc);

std::string Label(const std::string& path);

}  // namespace tarvex_tool
