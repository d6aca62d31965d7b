/*
 * Builds the XML texts of the workloads by plain string concatenation from loop counters, without
 * randomness or outside data. The small message is also the front part of the combined image, so a
 * change to it alters both workloads, and the selection constants have to keep matching one of its
 * items.
 */
#include "bench/compare/inputs.h"

namespace bench {

const char kSmallSelectUtf8[] = "/cmd/body/item[@id='k37']";
const char16_t kSmallSelect[] = u"/cmd/body/item[@id='k37']";
const char kSmallSelectedValue[] = "value 37";

std::string SmallMessage() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<cmd version=\"2\" id=\"req-000127\"><head><from system=\"alpha\" node=\"n1\"/>"
      "<to system=\"beta\" node=\"n7\"/><sent at=\"2024-05-01T12:00:00Z\"/></head><body>";
  // Item 37 is the one selected: its id is "k37", its text "value 37", and as 37 % 3 is 1 its type
  // is "int".
  for (int i = 0; i < 56; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item id=\"k" + n + "\" type=\"" + (i % 3 ? "int" : "text") + "\">value " + n +
           "</item>";
  }
  return xml + "</body></cmd>\r\n";
}

std::string CombinedImage(size_t appBytes) {
  std::string image = SmallMessage();
  image.resize(image.size() - 2);  // the image's XML ends at </cmd>
  image.reserve(image.size() + appBytes);
  // 131 is odd, so the low byte runs through all 256 values, zero included, before it repeats.
  for (size_t i = 0; i < appBytes; ++i) image += static_cast<char>((i * 131 + 7) & 0xFF);
  return image;
}

std::string RecordDocument(size_t bytes) {
  std::string xml;
  xml.reserve(bytes + 256);
  xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd>";
  for (size_t i = 0; xml.size() + 200 < bytes; ++i) {
    const std::string n = std::to_string(i);
    xml += "<rec id=\"";
    xml += n;
    xml += "\" kind=\"k";
    xml += std::to_string(i % 7);
    xml += "\"><name>Record ";
    xml += n;
    xml += "</name><value unit=\"kg\">";
    xml += std::to_string(i * 37 % 1000);
    // The literal is split after \x9F because the "e" that follows is a hex digit and would be
    // taken into the escape.
    xml += "</value><note>gr\xC3\xBC\xC3\x9F" "e &amp; caf\xC3\xA9 ";
    xml += n;
    xml += "</note></rec>";
  }
  xml += "</cmd>\r\n";
  return xml;
}

std::string WideDocument(size_t children) {
  std::string xml = "<cmd>";
  xml.reserve(children * 16 + 16);
  for (size_t i = 0; i < children; ++i) xml += (i % 2 == 0) ? "<e k=\"v\">t</e>" : "<f/>";
  return xml + "</cmd>";
}

std::string SelectionDocument(size_t children) {
  std::string xml = "<cmd>";
  for (size_t i = 0; i < children; ++i) {
    xml += "<a k=\"" + std::to_string(i) + "\">v" + std::to_string(i) + "</a>";
  }
  return xml + "</cmd>";
}

}  // namespace bench
