// The tarvex tool through its real binary: every subcommand, its exit
// statuses, standard input and output, and safe output files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path ToolPath() {
#ifdef TVX_TOOL_PATH
  return TVX_TOOL_PATH;
#else
  // The library is built in <build>/api, the tool in <build>/cli.
  return fs::path(TVX_LIBRARY_PATH).parent_path().parent_path() / "cli" / "tarvex";
#endif
}

fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }
fs::path SampleImage() { return SourceRoot() / "examples" / "request.img"; }
fs::path SampleXml() { return SourceRoot() / "examples" / "request.xml"; }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

struct Outcome {
  int exit = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the tool in a temporary directory of its own (also its TMPDIR, so that
// log files and temporary files stay there).
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvx-tool-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(fs::exists(ToolPath())) << ToolPath();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // With `writableStdout` false standard output is a file open for reading
  // only, so that every write to it fails.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "", bool writableStdout = true) const {
    const fs::path in = Path(".stdin"), out = Path(".stdout"), err = Path(".stderr");
    WriteFile(in, input);
    WriteFile(out, "");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fds[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), writableStdout ? O_WRONLY | O_TRUNC : O_RDONLY),
                          ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      ::setenv("TMPDIR", dir_.c_str(), 1);
      const std::string tool = ToolPath().string();
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = ReadFile(out);
    o.err = ReadFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return o;
  }

  // Files in the working directory other than the ones the test made.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.find("tmp-") != std::string::npos || name.rfind("tarvex-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Bytes of log the default logger wrote into the working directory (the
  // tool's TMPDIR).
  uintmax_t LogBytes() const {
    uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".log") != std::string::npos) bytes += fs::file_size(e.path());
    return bytes;
  }

  fs::path dir_;
};

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
const std::string kAppData("TVXA\x01\x00\x00\x10\xde\xad\xbe\xef\x00\xff\r\n", 16);

// ---------------------------------------------------------------- help, usage

TEST_F(ToolTest, EveryCommandHasHelp) {
  const Outcome overview = Run({"--help"});
  EXPECT_EQ(overview.exit, 0);
  for (const char* cmd : {"info", "split", "pack", "cat", "xpath", "get", "set", "new", "demo"}) {
    SCOPED_TRACE(cmd);
    EXPECT_NE(overview.out.find(std::string("tarvex ") + cmd), std::string::npos);
    const Outcome o = Run({cmd, "--help"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_EQ(o.out.rfind(std::string("usage: tarvex ") + cmd, 0), 0u) << o.out;
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(ToolTest, VersionNamesToolAndLibrary) {
  const Outcome o = Run({"--version"});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out.rfind("tarvex ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("(libzyrkaltarvex "), std::string::npos) << o.out;
  EXPECT_EQ(Lines(o.out).size(), 1u);
}

TEST_F(ToolTest, UsageErrorsGiveOneLineAndStatus2) {
  WriteFile(Path("a.xml"), "<a x=\"1\">t</a>");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"info"},
      {"info", "a.xml", "b.xml"},
      {"cat", "a.xml", "--bogus"},
      {"split", SampleImage().string()},
      {"split", SampleImage().string(), "--xml", "-", "--appdata", "-"},
      {"pack", "-", "-"},
      {"set", "a.xml", "/a/@x", "2", "--cdata"},
      {"set", "a.xml", "/a/text()", "2"},
      {"xpath", "a.xml", "//["},
      {"get", "a.xml", "/a", "--ns"},
      {"get", "a.xml", "/a\xff"},
      {"set", "a.xml", "/a | /a/@x", "2", "--cdata"},  // fails after the element changed: no output
      {"set", "a.xml", "count(/a)", "2"},
      {"xpath", "a.xml", "-1"},                        // an option; "--" ends the options
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome o = Run(args);
    EXPECT_EQ(o.exit, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

// ------------------------------------------------------------------ bad input

TEST_F(ToolTest, BadInputGivesStatus3) {
  WriteFile(Path("empty.xml"), "");
  WriteFile(Path("broken.xml"), "<a><b></a>");
  WriteFile(Path("cut.img"), kDecl + "\r\n<cmd><a>1</a>");
  WriteFile(Path("plain.xml"), "<a>1</a>");
  WriteFile(Path("shortroot.xml"), "<cmd/>");
  WriteFile(Path("other.xml"), "<other><a>1</a></other>");
  WriteFile(Path("huge.xml"), "<a>");
  fs::resize_file(Path("huge.xml"), uintmax_t{4} << 30);  // sparse: refused before it is read
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of the error line
  } cases[] = {
      {{"info", "missing.xml"}, "cannot open missing.xml"},
      {{"cat", "empty.xml"}, "empty input"},
      {{"cat", "broken.xml"}, "broken.xml:1:"},
      {{"get", "cut.img", "/cmd"}, "cut.img:"},
      {{"split", "plain.xml", "--xml", "x.xml"}, "not a combined image"},
      {{"pack", "shortroot.xml", "-o", "x.img"}, "would not read back"},
      {{"pack", "other.xml", "-o", "x.img"}, "must end with the end tag </cmd>"},
      {{"info", "broken.xml"}, "broken.xml:1:"},
      {{"cat", "huge.xml"}, "huge.xml: too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.exit, 3);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(Path("x.xml")));
  EXPECT_FALSE(fs::exists(Path("x.img")));
}

// Every command's exit status for a bad command line (2), input that does not
// load (3) and output that cannot be written (4: a missing folder, or standard
// output open for reading only), with one line on standard error.
TEST_F(ToolTest, EveryCommandExitsWithTheDocumentedStatus) {
  WriteFile(Path("ok.xml"), "<cmd><a>1</a></cmd>");
  WriteFile(Path("bad.xml"), "<cmd><a></cmd>");
  const std::string img = SampleImage().string();
  struct Case {
    std::vector<std::string> args;
    int exit;
    bool writableStdout = true;
  } cases[] = {
      {{"info"}, 2},
      {{"info", "bad.xml"}, 3},
      {{"info", "ok.xml"}, 4, false},
      {{"split", img}, 2},
      {{"split", "bad.xml", "--xml", "x.xml"}, 3},
      {{"split", img, "--xml", "nodir/x.xml"}, 4},
      {{"split", img, "--appdata", "-"}, 4, false},
      {{"pack"}, 2},
      {{"pack", "bad.xml", "-o", "x.img"}, 3},
      {{"pack", "ok.xml", "missing.bin", "-o", "x.img"}, 3},
      {{"pack", "ok.xml", "-o", "nodir/x.img"}, 4},
      {{"pack", "ok.xml"}, 4, false},
      {{"cat", "ok.xml", "--indent", "x"}, 2},
      {{"cat", "bad.xml"}, 3},
      {{"cat", "ok.xml", "--indent"}, 4, false},
      {{"xpath", "ok.xml"}, 2},
      {{"xpath", "bad.xml", "/"}, 3},
      {{"xpath", "ok.xml", "//a"}, 4, false},
      {{"xpath", "ok.xml", "count(//a)"}, 4, false},
      {{"get", "ok.xml", "//a", "--ns", "xmlns:p"}, 2},
      {{"get", "bad.xml", "//a"}, 3},
      {{"get", "ok.xml", "//a"}, 4, false},
      {{"set", "ok.xml", "//a"}, 2},
      {{"set", "bad.xml", "//a", "2"}, 3},
      {{"set", "ok.xml", "//a", "2", "-o", "nodir/x.xml"}, 4},
      {{"set", "ok.xml", "//a", "2"}, 4, false},
      {{"new"}, 2},
      {{"new", "1bad"}, 2},
      {{"new", "r", "-o", "nodir/x.xml"}, 4},
      {{"new", "r"}, 4, false},
      {{"demo", "--bogus"}, 2},
      {{"demo", "bad.xml"}, 3},
      {{"demo", "-o", "nodir/x.img"}, 4},
      {{"demo"}, 4, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown + (c.writableStdout ? "" : "(standard output not writable)"));
    const Outcome o = Run(c.args, "", c.writableStdout);
    EXPECT_EQ(o.exit, c.exit) << o.err;
    // info and demo report step by step; the others print their result whole or nothing.
    if (c.args[0] != "info" && c.args[0] != "demo") {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
  }
  EXPECT_FALSE(fs::exists(Path("x.xml")));
  EXPECT_FALSE(fs::exists(Path("x.img")));
  EXPECT_FALSE(fs::exists(Path("nodir")));
  EXPECT_TRUE(Leftovers().empty());
}

// ----------------------------------------------------------------------- info

TEST_F(ToolTest, InfoTellsImageAndXml) {
  const Outcome image = Run({"info", SampleImage().string()});
  ASSERT_EQ(image.exit, 0) << image.err;
  const std::string xmlSize = std::to_string(ReadFile(SampleXml()).size());
  for (const std::string& line : {std::string("kind: combined image"), std::string("root element: cmd"),
                                  "xml part: " + xmlSize + " bytes", std::string("application data: 16 bytes, fnv1a-32 "),
                                  std::string("well-formed: yes")})
    EXPECT_NE(image.out.find(line), std::string::npos) << line << "\n" << image.out;

  const Outcome plain = Run({"info", "-"}, "<a><b/></a>");
  ASSERT_EQ(plain.exit, 0) << plain.err;
  EXPECT_NE(plain.out.find("file: standard input"), std::string::npos);
  EXPECT_NE(plain.out.find("kind: XML"), std::string::npos);
  EXPECT_NE(plain.out.find("root element: a"), std::string::npos);
  EXPECT_NE(plain.out.find("application data: none"), std::string::npos);

  const Outcome broken = Run({"info", "-"}, "<a><b></a>");
  EXPECT_EQ(broken.exit, 3);
  EXPECT_NE(broken.out.find("well-formed: no"), std::string::npos);
}

// ------------------------------------------------------------ split and pack

TEST_F(ToolTest, SplitAndPackAreByteExactBothWays) {
  const Outcome split = Run({"split", SampleImage().string(), "--xml", "x.xml", "--appdata", "x.bin"});
  ASSERT_EQ(split.exit, 0) << split.err;
  EXPECT_EQ(ReadFile(Path("x.xml")), ReadFile(SampleXml()));
  EXPECT_EQ(ReadFile(Path("x.bin")), kAppData);

  const Outcome pack = Run({"pack", "x.xml", "x.bin", "-o", "x.img"});
  ASSERT_EQ(pack.exit, 0) << pack.err;
  EXPECT_EQ(ReadFile(Path("x.img")), ReadFile(SampleImage()));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ToolTest, PackKeepsAnyApplicationDataAndReadsStandardInput) {
  // Application data holding the boundary bytes and a NUL does not move the boundary.
  const std::string appData("</cmd>\0<cmd>x", 12);
  WriteFile(Path("a.bin"), appData);
  const std::string xml = kDecl + "<cmd><a>1</a></cmd>";
  const Outcome pack = Run({"pack", "-", "a.bin"}, xml);
  ASSERT_EQ(pack.exit, 0) << pack.err;
  EXPECT_EQ(pack.out, kDecl + "\r\n<cmd><a>1</a></cmd>" + appData);

  const Outcome split = Run({"split", "-", "--appdata", "-"}, pack.out);
  ASSERT_EQ(split.exit, 0) << split.err;
  EXPECT_EQ(split.out, appData);

  const Outcome noData = Run({"pack", "-"}, "<cmd><a/></cmd>");
  ASSERT_EQ(noData.exit, 0) << noData.err;
  EXPECT_EQ(noData.out, "<cmd><a/></cmd>");
}

// ------------------------------------------------------------------------ cat

TEST_F(ToolTest, CatPrintsTheXmlTextPlainOrIndented) {
  const Outcome plain = Run({"cat", SampleImage().string()});
  ASSERT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.out, ReadFile(SampleXml()) + "\r\n");

  const Outcome indented =
      Run({"cat", "-", "--indent"}, kDecl + "<cmd><a><b>1</b><c/><!--n--></a><t>x<i>y</i></t><d><![CDATA[<z>]]></d></cmd>");
  ASSERT_EQ(indented.exit, 0) << indented.err;
  EXPECT_EQ(indented.out, kDecl +
                              "\n<cmd>\n  <a>\n    <b>1</b>\n    <c/>\n    <!--n-->\n  </a>\n  <t>x<i>y</i></t>\n"
                              "  <d><![CDATA[<z>]]></d>\n</cmd>\n");
}

// ---------------------------------------------------------------------- xpath

// As xmllint --xpath prints them: each node's XML on a line (an attribute
// with a leading space), numbers as %g with NaN, Infinity and -0 spelled out,
// strings as they are, booleans as true or false.
TEST_F(ToolTest, XPathPrintsNodesAndValuesAsXmllintDoes) {
  WriteFile(Path("k.xml"), "<r a=\"1\"><e>t1<!--c--><![CDATA[d\tx]]></e><?p data?><n>&amp;&lt;</n></r>");
  struct Case {
    std::string expr;
    std::string out;
  } cases[] = {
      {"/r/e", "<e>t1<!--c--><![CDATA[d\tx]]></e>\n"},
      {"/r/@a", " a=\"1\"\n"},
      {"/r/e/text()", "t1\n<![CDATA[d\tx]]>\n"},
      {"//comment()", "<!--c-->\n"},
      {"/r/processing-instruction()", "<?p data?>\n"},
      {"/r/n | /r/n/text()", "<n>&amp;&lt;</n>\n&amp;&lt;\n"},
      {"/", "<r a=\"1\"><e>t1<!--c--><![CDATA[d\tx]]></e><?p data?><n>&amp;&lt;</n></r>\n"},
      {"count(//e | //n)", "2\n"},
      {"1 div 3", "0.333333\n"},
      {"1000000", "1e+06\n"},
      {"0 div 0", "NaN\n"},
      {"(0 - 1) div 0", "-Infinity\n"},
      {"1 div 0", "Infinity\n"},
      {"0 * -1", "-0\n"},
      {"string(/r/e)", "t1d\tx\n"},
      {"string(/r/missing)", "\n"},
      {"1 = 1", "true\n"},
      {"boolean(/r/missing)", "false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const Outcome o = Run({"xpath", "k.xml", c.expr});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
  EXPECT_EQ(Run({"xpath", "k.xml", "--", "-1"}).out, "-1\n");  // after "--" no option
  const Outcome none = Run({"xpath", "k.xml", "/r/missing"});
  EXPECT_EQ(none.exit, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("nothing selected"), std::string::npos);
}

// Files and standard input alike are read in the encoding the declaration
// names or the byte-order mark tells.
TEST_F(ToolTest, FilesAndStandardInputAreReadInTheirOwnEncoding) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>";
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<r>caf\xE9</r>")) utf16 += std::string{c, '\0'};
  std::string utf16be = "\xFE\xFF";
  for (char c : std::string("<r>caf\xE9</r>")) utf16be += std::string{'\0', c};
  WriteFile(Path("latin1.xml"), latin1);
  WriteFile(Path("utf16.xml"), utf16);
  for (const std::string& text : {latin1, utf16, utf16be}) {
    SCOPED_TRACE(text.substr(0, 8));
    const Outcome o = Run({"get", "-", "/r"}, text);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "caf\xC3\xA9\n");
  }
  for (const char* file : {"latin1.xml", "utf16.xml"}) {
    SCOPED_TRACE(file);
    const Outcome o = Run({"get", file, "/r"});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, "caf\xC3\xA9\n");
  }
  // xpath prints the document node in UTF-8, as xmllint does.
  const Outcome root = Run({"xpath", "latin1.xml", "/"});
  ASSERT_EQ(root.exit, 0) << root.err;
  EXPECT_EQ(root.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>caf\xC3\xA9</r>\n");
  const Outcome cat = Run({"cat", "latin1.xml"});
  ASSERT_EQ(cat.exit, 0) << cat.err;
  EXPECT_NE(cat.out.find("<r>caf\xE9</r>"), std::string::npos) << cat.out;
}

// A load failure is one line FILE:LINE:COLUMN: reason, the parser's own
// reason; for a combined image the byte offset in the image follows.
TEST_F(ToolTest, LoadFailuresTellWhereAndWhy) {
  WriteFile(Path("broken.xml"), "<a>\n  <b>\n</a>\n");
  WriteFile(Path("badutf8.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\xC3\x28</a>");
  WriteFile(Path("cut.img"), kDecl + "\r\n<cmd><a>1</a>");
  WriteFile(Path("broken.img"), "<cmd><a></b></cmd>" + kAppData);
  struct Case {
    std::vector<std::string> args;
    std::string input;   // standard input
    std::string prefix;  // the error line after "tarvex COMMAND: "
    std::string reason;  // a part of the rest
  } cases[] = {
      {{"cat", "broken.xml"}, "", "broken.xml:3:", "Opening and ending tag mismatch"},
      {{"xpath", "-", "/"}, "<a>\n<b></a>", "standard input:2:", "Opening and ending tag mismatch"},
      {{"info", "broken.xml"}, "", "broken.xml:3:", "mismatch"},
      {{"pack", "broken.xml"}, "", "broken.xml:3:", "mismatch"},
      {{"get", "badutf8.xml", "/a"}, "", "badutf8.xml:2:", ""},
      // Cut off before any </cmd>: the XML reading's reason, and where the bytes end.
      {{"get", "cut.img", "/cmd"}, "", "cut.img:2:14: ", "in tag cmd line 2 (byte 53 of the image)"},
      {{"get", "-", "/r"}, "<r><cmd/>", "standard input:1:", "in tag r line 1"},
      {{"set", "broken.img", "/cmd", "x"}, "", "broken.img:1:", "of the image)"},
      {{"demo", "broken.img"}, "", "broken.img:1:", "of the image)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.exit, 3);
    EXPECT_EQ(o.err.rfind("tarvex " + c.args[0] + ": " + c.prefix, 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("log"), std::string::npos) << o.err;
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    EXPECT_EQ(o.out.find('<'), std::string::npos) << o.out;  // no partial document
  }
}

// set on plain XML changes the value and nothing else: white space between
// elements and the line ends (LF or CR LF) stay; --normalize writes the
// library's form.
TEST_F(ToolTest, SetKeepsTheLayoutOfPlainXml) {
  const std::string lf =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n  <port>80</port>\n  <!-- c -->\n"
      "  <host a=\"1\">h</host>\n\t<cmd/>\n</config>\n";
  auto changed = [](std::string text) { return text.replace(text.find(">80<"), 4, ">8080<"); };
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    SCOPED_TRACE(text == lf ? "LF" : "CR LF");
    WriteFile(Path("c.xml"), text);
    const Outcome o = Run({"set", "c.xml", "/config/port", "8080", "-o", "c.xml"});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(ReadFile(Path("c.xml")), changed(text));
  }
  // A plain file whose root is cmd is no image for set either.
  const std::string cmd = "<cmd>\n  <port>80</port>\n</cmd>\n";
  const Outcome asCmd = Run({"set", "-", "/cmd/port", "8080"}, cmd);
  ASSERT_EQ(asCmd.exit, 0) << asCmd.err;
  EXPECT_EQ(asCmd.out, changed(cmd));

  const Outcome normal = Run({"set", "-", "/config/port", "8080", "--normalize"}, lf);
  ASSERT_EQ(normal.exit, 0) << normal.err;
  EXPECT_EQ(normal.out, kDecl + "\r\n<config><port>8080</port><!-- c --><host a=\"1\">h</host><cmd/></config>\r\n");
}

// UTF-16 text of ASCII and Latin-1 characters, little or big endian.
std::string Utf16(const std::string& latin1, bool bigEndian) {
  std::string out;
  for (char c : latin1) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

// An edit keeps the file's encoding: UTF-16 stays UTF-16 with its byte order
// and byte-order mark (the library alone writes a file without a declaration
// as UTF-8), UTF-8 keeps its byte-order mark, the line ends stay too, and
// --normalize keeps the encoding.
TEST_F(ToolTest, SetKeepsTheEncodingOfTheFile) {
  const std::string le = "\xFF\xFE", be = "\xFE\xFF";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  struct Case {
    std::string name, file, expected;
    bool normalize = false;
  } cases[] = {
      {"LE, no declaration, CR LF", le + Utf16("<r>\r\n  <a>x</a>\r\n</r>\r\n", false),
       le + Utf16("<r>\r\n  <a>caf\xE9</a>\r\n</r>\r\n", false)},
      {"BE, no declaration, LF", be + Utf16("<r>\n  <a>x</a>\n</r>\n", true),
       be + Utf16("<r>\n  <a>caf\xE9</a>\n</r>\n", true)},
      {"LE, declared", le + Utf16(decl + "\n<r>\n  <a>x</a>\n</r>\n", false),
       le + Utf16(decl + "\n<r>\n  <a>caf\xE9</a>\n</r>\n", false)},
      {"BE, declared", be + Utf16(decl + "\n<r><a>x</a></r>", true), be + Utf16(decl + "\n<r><a>caf\xE9</a></r>\n", true)},
      {"BE, --normalize", be + Utf16("<r>\n  <a>x</a>\n</r>\n", true), be + Utf16("<r><a>caf\xE9</a></r>\r\n", true),
       true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<r>\r\n  <a>x</a>\r\n</r>\r\n",
       "\xEF\xBB\xBF<r>\r\n  <a>caf\xC3\xA9</a>\r\n</r>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("u.xml"), c.file);
    std::vector<std::string> args = {"set", "u.xml", "/r/a", "caf\xC3\xA9", "-o", "u.xml"};
    if (c.normalize) args.push_back("--normalize");
    const Outcome o = Run(args);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(ReadFile(Path("u.xml")), c.expected);
    EXPECT_EQ(Run({"get", "u.xml", "/r/a"}).out, "caf\xC3\xA9\n");
  }
}

// An image holds UTF-8 XML text: pack writes XML declared in another encoding
// as UTF-8 with a declaration naming utf-8, and set does so for an image
// whose declaration names another encoding, so that both read back.
TEST_F(ToolTest, ImagesAreWrittenInUtf8WhateverTheXmlDeclares) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd><a>caf\xC3\xA9</a></cmd>";
  WriteFile(Path("latin1.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<cmd><a>caf\xE9</a></cmd>\n");
  WriteFile(Path("utf16.xml"), "\xFF\xFE" + Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><cmd><a>caf\xE9</a></cmd>", false));
  WriteFile(Path("a.bin"), kAppData);
  for (const char* file : {"latin1.xml", "utf16.xml"}) {
    SCOPED_TRACE(file);
    const Outcome pack = Run({"pack", file, "a.bin", "-o", "x.img"});
    ASSERT_EQ(pack.exit, 0) << pack.err;
    EXPECT_EQ(ReadFile(Path("x.img")), utf8 + kAppData);
  }
  // A document type declaration stays when UTF-16 is decoded; the UTF-8 text
  // of another byte encoding would lose it: refused.
  const std::string doctype = "<!DOCTYPE cmd [<!ENTITY e \"v\">]>";
  WriteFile(Path("utf16dtd.xml"),
            "\xFF\xFE" + Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doctype + "<cmd><a>&e;</a></cmd>", false));
  const Outcome dtd = Run({"pack", "utf16dtd.xml"});
  ASSERT_EQ(dtd.exit, 0) << dtd.err;
  EXPECT_EQ(dtd.out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!DOCTYPE cmd [\n<!ENTITY e \"v\">\n]>\r\n<cmd><a>v</a></cmd>");
  WriteFile(Path("latin1dtd.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doctype + "<cmd><a>\xE9</a></cmd>");
  const Outcome refused = Run({"pack", "latin1dtd.xml", "-o", "z.img"});
  EXPECT_EQ(refused.exit, 3);
  EXPECT_NE(refused.err.find("ISO-8859-1 and has a document type declaration"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("z.img")));

  WriteFile(Path("latin1.img"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><cmd><a>x</a></cmd>" + kAppData);
  const Outcome set = Run({"set", "latin1.img", "/cmd/a", "caf\xC3\xA9", "-o", "y.img"});
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(ReadFile(Path("y.img")), utf8 + kAppData);
}

// --ns declares prefixes for xpath, get and set alike.
TEST_F(ToolTest, NamespacePrefixesForXPathGetAndSet) {
  WriteFile(Path("ns.xml"), "<cmd xmlns:p=\"urn:p\"><p:a x=\"1\">v<b/>w</p:a><a>plain</a></cmd>");
  const std::string ns = "xmlns:q='urn:p' xmlns:z=\"urn:z\"";
  struct Case {
    std::string command, expr;
    std::string out;
  } cases[] = {
      {"xpath", "//q:a", "<p:a x=\"1\">v<b/>w</p:a>\n"},
      {"xpath", "//q:a/@x", " x=\"1\"\n"},
      {"xpath", "//q:a/text()", "v\nw\n"},
      {"xpath", "/cmd/a | //q:a/b", "<b/>\n<a>plain</a>\n"},
      {"xpath", "count(//q:*)", "1\n"},
      {"get", "//q:a", "v\n"},
      {"get", "//q:a/@x", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.expr);
    const Outcome o = Run({c.command, "ns.xml", c.expr, "--ns", ns});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
  const Outcome set = Run({"set", "ns.xml", "//q:a/@x", "2", "--ns", ns});
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_NE(set.out.find("<p:a x=\"2\">"), std::string::npos) << set.out;
  for (const char* command : {"xpath", "get"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run({command, "ns.xml", "//z:a", "--ns", ns}).exit, 1);
    EXPECT_EQ(Run({command, "ns.xml", "//q:a"}).exit, 2);  // prefix not declared
  }
  EXPECT_EQ(Run({"set", "ns.xml", "//q:a", "x"}).exit, 2);
  EXPECT_EQ(Run({"set", "ns.xml", "count(//q:a)", "x", "--ns", ns}).exit, 2);  // not a node set
  EXPECT_TRUE(Leftovers().empty());
}

// Reading, walking and selecting a well-formed document are ordinary outcomes:
// no record at the default level, whatever kinds of node are selected.
TEST_F(ToolTest, ReadingAWellFormedDocumentWritesNoRecord) {
  WriteFile(Path("all.xml"), kDecl + "\n<!--top--><r xmlns:p=\"urn:p\" a=\"1\">\n  <p:e b=\"2\">t<![CDATA[c]]><!--c--><?pi d?></p:e>\n  <x/>\n</r>\n");
  // An element cmd below another root: plain XML, never offered as an image.
  WriteFile(Path("cmd.xml"), "<!DOCTYPE r [<!ELEMENT r ANY>]><r><cmd>x</cmd></r>\n");
  const std::string img = SampleImage().string();
  const std::vector<std::vector<std::string>> cases = {
      {"info", img}, {"info", "all.xml"}, {"cat", img}, {"cat", "all.xml", "--indent"}, {"info", "cmd.xml"},
      {"cat", "cmd.xml"},
      {"split", img, "--xml", "-"}, {"xpath", img, "//node() | //@*"}, {"xpath", "all.xml", "//node() | //@*"},
      {"get", "all.xml", "//node() | //@*"}, {"get", img, "//*"}, {"set", "all.xml", "//x | //@b", "v"},
      {"set", img, "/cmd/job/state", "v"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + (args.size() > 2 ? args[2] : ""));
    const Outcome o = Run(args);
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(LogBytes(), 0u);
  }
}

// ------------------------------------------------------------------ get, set

TEST_F(ToolTest, GetReadsValuesOfElementsAndAttributes) {
  const std::string img = SampleImage().string();
  struct Case {
    std::string xpath;
    std::string out;
  } cases[] = {
      {"/cmd/job/state", "queued\n"},
      {"/cmd/job/@name", "calibrate\n"},
      {"/cmd/job/axis", "12.5\n-3.25\n"},
      {"/cmd/job/note", "use <fine> mode & log\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xpath);
    const Outcome o = Run({"get", img, c.xpath});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
  EXPECT_EQ(Run({"get", img, "/cmd/none"}).exit, 1);
}

TEST_F(ToolTest, SetChangesValuesAndKeepsApplicationData) {
  struct Case {
    std::vector<std::string> extra;
    std::string xpath, value;
    std::string expectXml;  // a part of the changed XML
  } cases[] = {
      {{}, "/cmd/job/state", "done & <ok>", "<state>done &amp; &lt;ok&gt;</state>"},
      {{"--cdata"}, "/cmd/job/state", "a<b", "<state><![CDATA[a<b]]></state>"},
      {{}, "/cmd/job/axis/@id", "z", "<axis id=\"z\">12.5</axis><axis id=\"z\">-3.25</axis>"},
      {{}, "/cmd/header/id", "\xc3\xa4\xe2\x82\xac", "<id>\xc3\xa4\xe2\x82\xac</id>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xpath + " " + c.value);
    std::vector<std::string> args = {"set", SampleImage().string(), c.xpath, c.value, "-o", "out.img"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome o = Run(args);
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::string out = ReadFile(Path("out.img"));
    ASSERT_GE(out.size(), kAppData.size());
    EXPECT_EQ(out.substr(out.size() - kAppData.size()), kAppData);
    EXPECT_NE(out.find(c.expectXml), std::string::npos) << out;
  }
  // The changed image reads back.
  const Outcome back = Run({"get", "out.img", "/cmd/header/id"});
  EXPECT_EQ(back.out, "\xc3\xa4\xe2\x82\xac\n");
}

TEST_F(ToolTest, SetWritesInPlaceOrToStandardOutputAndNeverLeavesPartialFiles) {
  WriteFile(Path("d.xml"), "<doc><v>1</v></doc>");
  const Outcome toStdout = Run({"set", "d.xml", "/doc/v", "2"});
  ASSERT_EQ(toStdout.exit, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, "<doc><v>2</v></doc>\r\n");

  ASSERT_EQ(Run({"set", "d.xml", "/doc/v", "3", "-o", "d.xml"}).exit, 0);
  EXPECT_EQ(ReadFile(Path("d.xml")), "<doc><v>3</v></doc>\r\n");

  // Nothing selected: the target stays as it was.
  EXPECT_EQ(Run({"set", "d.xml", "/doc/none", "4", "-o", "d.xml"}).exit, 1);
  EXPECT_EQ(ReadFile(Path("d.xml")), "<doc><v>3</v></doc>\r\n");

  // Through a symbolic link (relative, and a link to a link): the file it
  // points to is replaced and keeps its mode, the links stay.
  fs::create_directory(Path("real"));
  WriteFile(Path("real/t.xml"), "<doc><v>1</v></doc>");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(Path("real/t.xml"), mode);
  fs::create_symlink("real/t.xml", Path("link1.xml"));
  fs::create_symlink("link1.xml", Path("link2.xml"));
  ASSERT_EQ(Run({"set", "link2.xml", "/doc/v", "6", "-o", "link2.xml"}).exit, 0);
  EXPECT_TRUE(fs::is_symlink(Path("link1.xml")));
  EXPECT_TRUE(fs::is_symlink(Path("link2.xml")));
  EXPECT_NE(ReadFile(Path("real/t.xml")).find("<v>6</v>"), std::string::npos);
  EXPECT_EQ(fs::status(Path("real/t.xml")).permissions() & fs::perms::all, mode);

  // A FIFO (like a device) is written to, not replaced by a file.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(Run({"set", "d.xml", "/doc/v", "7", "-o", "fifo"}).exit, 0);
  char piped[256] = {};
  const ssize_t n = ::read(reader, piped, sizeof piped - 1);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  EXPECT_NE(std::string(piped, n > 0 ? static_cast<size_t>(n) : 0).find("<v>7</v>"), std::string::npos);
  fs::remove(Path("fifo"));

  // A target that cannot be written: status 4, no file, no temporary left.
  const Outcome unwritable = Run({"set", "d.xml", "/doc/v", "5", "-o", "nodir/out.xml"});
  EXPECT_EQ(unwritable.exit, 4);
  EXPECT_FALSE(fs::exists(Path("nodir")));
  EXPECT_TRUE(Leftovers().empty());
}

// ---------------------------------------------------------------- new, demo

TEST_F(ToolTest, NewWritesADeclarationAndAnEmptyRoot) {
  const Outcome o = Run({"new", "cmd"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, kDecl + "\r\n<cmd/>\r\n");
  ASSERT_EQ(Run({"new", "root", "-o", "n.xml"}).exit, 0);
  EXPECT_EQ(ReadFile(Path("n.xml")), kDecl + "\r\n<root/>\r\n");
}

TEST_F(ToolTest, DemoRunsTheTypicalRequestOnTheSample) {
  const Outcome o = Run({"demo", "-o", "new.img"});
  ASSERT_EQ(o.exit, 0) << o.err;
  for (const char* step : {"CreateDocByBin(withAppData 1): RC_OK", "GetDocumentElement: <cmd>",
                           "GetElementsByElementName(\"job\")", "GetElementValue(state): \"queued\"",
                           "SetElementValue(state, \"done\"): RC_OK", "SetAppData: RC_OK", "GetXMLandAppDataBin: size query"})
    EXPECT_NE(o.out.find(step), std::string::npos) << step << "\n" << o.out;
  EXPECT_EQ(Run({"get", "new.img", "/cmd/job/state"}).out, "done\n");
  const Outcome split = Run({"split", "new.img", "--appdata", "-"});
  EXPECT_EQ(split.out, std::string("TVXR\x01\x00\x00\x02ok\x00\xff", 12));
}

// A character the declared encoding lacks: a character reference in text, a
// failure with status 4 and no output in a CDATA section.
TEST_F(ToolTest, ValuesTheDeclaredEncodingLacks) {
  WriteFile(Path("latin.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
  const Outcome text = Run({"set", "latin.xml", "/a", "\xE2\x82\xAC", "-o", "text.xml"});
  ASSERT_EQ(text.exit, 0) << text.err;
  EXPECT_NE(ReadFile(Path("text.xml")).find("<a>&#8364;</a>"), std::string::npos);
  const Outcome cdata = Run({"set", "latin.xml", "/a", "\xE2\x82\xAC", "--cdata", "-o", "cdata.xml"});
  EXPECT_EQ(cdata.exit, 4);
  EXPECT_FALSE(fs::exists(Path("cdata.xml")));
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
