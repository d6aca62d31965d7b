// The native engine against the libxml2 engine, input by input: small
// documents chosen for the rules where engines part most easily, malformed
// XPath expressions, the fuzz corpora, and the machine's real XML files
// (for at most TVX_DIFFERENTIAL_SECONDS, default 60, seconds).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/differential/comparison_inputs.h"
#include "tests/differential/difference_summary.h"
#include "tests/differential/engine_comparison.h"

namespace tvx::differential {
namespace {

// Depth 2 gives <d><d></d></d>: well formed, with the innermost element empty.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<d>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text;
}

// Accepted deviations do not count here, so they never fail a test. On failure the message carries
// the summary with up to three examples a category.
void ExpectNoDifferences(const DifferenceSummary& summary) {
  EXPECT_EQ(summary.differingInputs(), 0u) << summary.Text(3);
}

TEST(EngineDifferences, SmallDocuments) {
  // The order matters for reading failures, as each document is reported by its place in this
  // list; add new ones at the end to keep the numbers. The two UTF-16 documents give their
  // lengths, 10 and 18 bytes, because a string made from a bare literal would stop at its first
  // zero byte.
  const std::vector<std::string> documents = {
      // Structure, names, values.
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!--c--><?pi x?>"
      "<r a=\"1\" b='2'>t<e/>u<![CDATA[c]]><![CDATA[d]]>v<!--in--><?p?></r>\n<!--after-->",
      "<r>\n  <a> x </a>\n  <b xml:space=\"preserve\">  </b>\n  <c>  </c>\n</r>",
      "<r a=\"&#9;x&#10;y&#13;z\" b=\" \t\n\r s \" c='&lt;&amp;&gt;&quot;&apos;'>&#x1F600;&#65;&amp;</r>",
      "<r>a]]b &gt; ]]&gt; \r\n \r x</r>",
      // Namespaces.
      "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><c p:a=\"1\" a=\"2\"><d xmlns=\"\"/></c></p:r>",
      "<r xmlns:a=\"urn:x\" xmlns:b=\"urn:x\"><e a:k=\"1\" b:j=\"2\"/></r>",
      "<x:r xmlns:x='urn:x'><x:r xmlns:x='urn:y'/></x:r>",
      // Document type: entities, attribute defaults, kept for the bytes.
      "<!DOCTYPE r [<!ENTITY e \"<b>bold</b> &amp; more\"><!ENTITY t 'text'>"
      "<!ATTLIST r d CDATA 'dflt' n NMTOKENS ' a  b '><!ELEMENT r ANY>]><r n=' x  y '>&e;&t;</r>",
      "<!DOCTYPE r SYSTEM \"r.dtd\"><r>&ext;</r>",
      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY q 'Q'>\">%p;]><r>&q;</r>",
      "<!DOCTYPE r PUBLIC \"-//x//y\" \"u.dtd\" [<!NOTATION n SYSTEM 'n'><!-- c --><?pi?>]><r/>",
      // Encodings.
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xE9\xFF</r>",
      "\xEF\xBB\xBF<r>\xC3\xA9</r>",
      std::string("\xFF\xFE<\0r\0/\0>\0", 10),
      std::string("\xFE\xFF\0<\0r\0>\0\xE9\0<\0/\0r\0>", 18),
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80\x9F</r>",
      // Not well formed, each with its own error.
      "", "   ", "<r>", "<r></s>", "<r a='1' a='2'/>", "<p:r/>", "<r xmlns:p=''/>",
      "<r>&undefined;</r>", "<r>\xC3</r>", "<r>\xED\xA0\x80</r>", "<r>]]></r>", "<r><!-- a -- b --></r>",
      "<r xmlns:xml='urn:x'/>", "<r/><s/>", "<r/>junk", "<?xml version='1.0'?><?xml?><r/>",
      "<r>\x01</r>", "<r a=\"<\"/>", "<r a=b/>", "<1r/>", "<r>&#0;</r>", "<r>&#xD800;</r>",
      "<!DOCTYPE r [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><r>&a;</r>",
      "<!DOCTYPE r [<!ENTITY a 'x'>]><r>&a</r>",
      "<?xml version='1.0' encoding='nonesuch'?><r/>",
      Nested(4096), Nested(4097),
  };
  DifferenceSummary summary;
  for (size_t i = 0; i < documents.size(); ++i) {
    // Numbered from 1, so "document 1" is documents[0].
    summary.Add("document " + std::to_string(i + 1), CompareEngines(documents[i]));
  }
  ExpectNoDifferences(summary);
}

TEST(EngineDifferences, MalformedXPath) {
  DifferenceSummary summary;
  for (const std::u16string& xpath : MalformedExpressions()) {
    // The label narrows each UTF-16 unit to one char, which keeps ASCII readable; the comparison
    // itself gets the expression unchanged.
    summary.Add("expression " + std::string(xpath.begin(), xpath.end()), CompareXPathFailure(xpath));
  }
  ExpectNoDifferences(summary);
}

TEST(EngineDifferences, FuzzCorpora) {
  DifferenceSummary summary;
  for (const auto& path : FilesUnder(TVX_FUZZ_CORPUS_DIR)) summary.Add(path.string(), CompareEngines(ReadFile(path)));
  // FilesUnder gives an empty list for a missing folder, and without this check the test would
  // then pass having compared nothing.
  ASSERT_GT(summary.inputs(), 0u);
  ExpectNoDifferences(summary);
}

TEST(EngineDifferences, RealFiles) {
  const char* seconds = std::getenv("TVX_DIFFERENTIAL_SECONDS");
  // atoi gives 0 for text that is not a number, and a budget of 0 ends the loop almost at once.
  const auto budget = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 60);
  // Started before the search for files, so the time spent walking the folders counts against the
  // budget. The steady clock keeps changes of the system time out of it.
  const auto start = std::chrono::steady_clock::now();
  const auto files = RealXmlFiles();
  DifferenceSummary summary;
  for (const auto& path : files) {
    // Checked between files only: a comparison under way is finished, so the run can go past the
    // budget by the time of one file. Files are taken in list order, so a short budget reaches
    // only the first ones.
    if (std::chrono::steady_clock::now() - start > budget) break;
    summary.Add(path.string(), CompareEngines(ReadFile(path)));
  }
  // Running out of time is not a failure, and neither is a machine without such files; this line
  // is what shows how much was really compared.
  std::printf("compared %llu of %zu real XML files\n", static_cast<unsigned long long>(summary.inputs()),
              files.size());
  ExpectNoDifferences(summary);
}

}  // namespace
}  // namespace tvx::differential
