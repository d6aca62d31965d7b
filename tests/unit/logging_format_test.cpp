// The log call's formatter and its 1024-unit rule.
#include <gtest/gtest.h>

#include <string>

#include "logging/log.h"
#include "logging/log_format.h"
#include "tests/support/capture.h"

namespace tvx::log {
namespace {

using test::U16;
using test::Utf8;

// Runs the formatter on a stack buffer and returns the text, or "<dropped>" when the result is
// negative, so the tests below check both outcomes with one string comparison.
template <class... A>
std::u16string Format(const char16_t* format, A... args) {
  char16_t out[kMessageBufferUnits];
  long n;
  // C++ has no zero-length arrays, so a call without arguments can't build the list below and
  // passes a null list with count 0 instead.
  if constexpr (sizeof...(A) == 0) {
    n = FormatLogMessage(out, kMessageBufferUnits, format, nullptr, 0);
  } else {
    const LogArg list[] = {LogArg::From(args)...};
    n = FormatLogMessage(out, kMessageBufferUnits, format, list, sizeof...(A));
  }
  // The returned count sets the length, so a wrong count shows up as a wrong string even if the
  // buffer holds the right text.
  return n < 0 ? u"<dropped>" : std::u16string(out, static_cast<size_t>(n));
}

TEST(LogFormat, ConversionsOfTheLibrarysMessages) {
  // The typed pointer makes Format deduce const char16_t* for the "%s" case; a bare nullptr would
  // deduce std::nullptr_t, as the "%p" case does.
  const char16_t* nullText = nullptr;
  struct Case {
    std::u16string got;
    const char* want;
  } cases[] = {
      {Format(u"plain text"), "plain text"},
      {Format(u""), ""},
      {Format(u"100%%"), "100%"},
      {Format(u"[0x%p]", reinterpret_cast<void*>(0xABCDEF)), "[0x0000000000ABCDEF]"},
      {Format(u"[0x%p]", nullptr), "[0x0000000000000000]"},
      {Format(u"%p", reinterpret_cast<void*>(~uintptr_t{0})), "FFFFFFFFFFFFFFFF"},
      {Format(u"%u", 4294967295u), "4294967295"},
      {Format(u"%u", uint64_t{0x1'0000'0005}), "5"},           // low 32 bits
      {Format(u"%d", -1), "-1"},
      {Format(u"%d", int64_t{0xFFFFFFFF}), "-1"},              // low 32 bits, signed
      {Format(u"%d", int32_t{-2147483647 - 1}), "-2147483648"},
      {Format(u"%u", -1), "4294967295"},
      {Format(u"%#x", 0x80004005u), "0x80004005"},
      {Format(u"%#x", 0), "0"},
      {Format(u"%#08X", 0x1Au), "0X00001A"},
      {Format(u"%#08X", int32_t(0x80070057)), "0X80070057"},
      {Format(u"%x/%X", 255, 255), "ff/FF"},
      {Format(u"[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]"},
      {Format(u"%lld", int64_t{-5000000000}), "-5000000000"},
      {Format(u"%I64u", uint64_t{5000000000}), "5000000000"},
      {Format(u"%zu", size_t{5000000000}), "5000000000"},
      {Format(u"name[%s]", u"h\u00e9llo"), "name[h\u00e9llo]"},
      {Format(u"name[%s]", nullText), "name[(null)]"},
      {Format(u"[%.3s][%6s]", u"abcdef", u"ab"), "[abc][    ab]"},
      {Format(u"child nodes count = %d", 3), "child nodes count = 3"},
      {Format(u"%c%c", u'o', u'k'), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(c.got), c.want);
}

TEST(LogFormat, MalformedOrShortArgumentsDropTheMessage) {
  // Each format gets the single argument 1: "%d %d" runs out of arguments, "%s" meets a number,
  // and "trailing %" ends inside a conversion.
  const char* cases[] = {"%d %d", "%s", "trailing %", "%q", "%*d"};
  for (const char* format : cases) {
    std::u16string f = U16(format);
    EXPECT_EQ(Format(f.c_str(), 1), u"<dropped>") << format;
  }
  // A number where a string is wanted is never read as one.
  EXPECT_EQ(Format(u"%s", 12345), u"<dropped>");
}

TEST(LogFormat, LengthLimitIs1024UnitsAndLongerIsDroppedWhole) {
  std::u16string exact(1024, u'a');
  EXPECT_EQ(Format(exact.c_str()), exact);
  std::u16string over(1025, u'b');
  EXPECT_EQ(Format(over.c_str()), u"<dropped>");
  // The limit counts the formatted text, not the format.
  std::u16string arg(1020, u'c');
  // 1020 units plus two brackets make 1022, which fits; the three exclamation marks of the next
  // case make 1025, one too many.
  EXPECT_EQ(Format(u"[%s]", arg.c_str()).size(), 1022u);
  EXPECT_EQ(Format(u"[%s]!!!", arg.c_str()), u"<dropped>");
  // The format is only six units long; the padding to the field width alone takes the text over
  // the limit.
  EXPECT_EQ(Format(u"%1025d", 1), u"<dropped>");
}

// Through WriteLog to the logger: whole records or none.
TEST(LogCall, RecordsReachTheLoggerWholeOrNotAtAll) {
  // Records left by earlier logging in this process would upset the count and the indexes below.
  test::ClearRecords();
  std::u16string exact(1024, u'x');
  WriteLog("tarvex/tarvex", 10, LOG_ERROR, -2147467259, u"%s", exact.c_str());
  std::u16string over(1025, u'y');
  // This record is dropped, so the four calls leave three records and records[1] comes from the
  // third call.
  WriteLog("tarvex/tarvex", 11, LOG_ERROR, 0, u"%s", over.c_str());
  WriteLog("tarvex/xptraverser", 12, LOG_WARNING, 77777, u"child nodes count = %d", 2);
  WriteLog("tarvex/tarvex2", 13, LOG_INFO, 0, u"");
  auto records = test::TakeRecords();
  // ASSERT stops the test here on a wrong count, since the lines below index the records directly.
  ASSERT_EQ(records.size(), 3u) << test::Dump(records);
  EXPECT_EQ(records[0].message, exact);
  EXPECT_EQ(records[0].code, -2147467259);
  EXPECT_EQ(records[0].level, LOG_ERROR);
  EXPECT_EQ(records[0].file, "tarvex/tarvex");
  EXPECT_EQ(records[0].line, 10u);
  EXPECT_EQ(records[1].message, u"child nodes count = 2");
  EXPECT_EQ(records[1].code, 77777);
  EXPECT_EQ(records[1].level, LOG_WARNING);
  // An empty message is still a record; only a failed format leaves none.
  EXPECT_EQ(records[2].message, u"");
  EXPECT_EQ(records[2].level, LOG_INFO);
  for (const auto& r : records) {
    EXPECT_EQ(r.component, u"comlib");
    EXPECT_EQ(r.module, u"logging_format_test");  // this executable holds the log call
    EXPECT_EQ(r.config.size(), 936u);
  }
}

}  // namespace
}  // namespace tvx::log
