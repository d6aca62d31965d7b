// The fixed documents the structural fuzzers start from.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::fuzz {

// A small document with namespaces, attributes, text, CDATA, a comment and a
// processing instruction, and application data after the root.
inline constexpr char kFixedImageText[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<cmd xmlns:p=\"urn:p\" a=\"1\" b=\"two\">"
    "<item id=\"1\" p:x=\"y\">one</item>"
    "<item id=\"2\"><![CDATA[two]]></item>"
    "<p:group><sub k=\"v\"/>text<!--note--><?pi data?><sub/></p:group>"
    "<empty/>"
    "</cmd>"
    "APPDATA\x00\x01\x02";
inline constexpr std::string_view kFixedImage(kFixedImageText, sizeof(kFixedImageText) - 1);

inline const uint8_t* FixedImageBytes() {
  return reinterpret_cast<const uint8_t*>(kFixedImage.data());
}

}  // namespace tvx::fuzz
