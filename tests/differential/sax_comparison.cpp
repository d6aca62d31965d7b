// The SAX reader of both engines over the same bytes: the element events
// with their names, the fatal error (message, status, locator position), the
// parse's status and StopOffset; once to the end, once stopped by the
// handler at the root element's end tag, as the image divider stops it.
#include <string>
#include <vector>

#include "libtarvex/engine/native/parse_errors.h"
#include "tests/differential/comparison_support.h"
#include "tests/differential/known_differences.h"

namespace tvx::differential {
namespace {

using engine::Status;

// One object takes both handler roles, so element events and errors land in a single list in the
// order the reader reports them. That lets CompareRuns also notice an error that comes before or
// after a different element.
class Recorder final : public engine::SaxContentHandler, public engine::SaxErrorHandler {
 public:
  explicit Recorder(bool stopAtRootEnd) : stopAtRootEnd_(stopAtRootEnd) {}

  std::vector<std::string> events;

  Status StartElement(const char16_t* uri, int32_t uriLength, const char16_t* local,
                      int32_t localLength, const char16_t* qname, int32_t qnameLength) noexcept override {
    // Counts open elements so that EndElement can recognise the root. For <a><b/></a> the depth
    // goes 1, 2, 1, 0, and only the last end tag brings it to 0.
    ++depth_;
    return Record("start", uri, uriLength, local, localLength, qname, qnameLength);
  }
  Status EndElement(const char16_t* uri, int32_t uriLength, const char16_t* local, int32_t localLength,
                    const char16_t* qname, int32_t qnameLength) noexcept override {
    // The event is recorded before the stop is decided, so the root's end tag is in the list in
    // both modes.
    const Status s = Record("end", uri, uriLength, local, localLength, qname, qnameLength);
    // The decrement stands left of && and so happens whether or not the recorder is to stop.
    // Returning kFail from the handler is what ends the parse at the root's end tag.
    return --depth_ == 0 && stopAtRootEnd_ ? engine::kFail : s;
  }
  Status Error(engine::SaxLocator* locator, const char16_t* message, Status status) noexcept override {
    return Report("error", locator, message, status);
  }
  Status FatalError(engine::SaxLocator* locator, const char16_t* message, Status status) noexcept override {
    return Report("fatal", locator, message, status);
  }
  Status IgnorableWarning(engine::SaxLocator* locator, const char16_t* message,
                          Status status) noexcept override {
    return Report("warning", locator, message, status);
  }

 private:
  Status Record(const char* what, const char16_t* uri, int32_t uriLength, const char16_t* local,
                int32_t localLength, const char16_t* qname, int32_t qnameLength) noexcept {
    // The callbacks are noexcept, so an exception from building or storing the text would end the
    // process. It is swallowed here and the event is left out of the list.
    try {
      events.push_back(std::string(what) + " {" + Shown(std::u16string_view(uri, uriLength)) + "}" +
                       Shown(std::u16string_view(local, localLength)) + " " +
                       Shown(std::u16string_view(qname, qnameLength)));
    } catch (...) {
    }
    return engine::kOk;
  }
  Status Report(const char* what, engine::SaxLocator* locator, const char16_t* message,
                Status status) noexcept {
    // Both stay -1 when no locator is given, so such a report shows as "-1:-1".
    int32_t line = -1, column = -1;
    if (locator != nullptr) {
      locator->GetLineNumber(line);
      locator->GetColumnNumber(column);
    }
    // A message the native parser words itself is left out (its number is
    // libxml2's, compared with the status).
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(status) - engine::kParseErrorBase);
    // Clearing the low 12 bits tests whether the status belongs to the parse error range; the
    // number alone would not tell, as any status yields one. For an own wording a fixed text
    // replaces the message in both engines' events, so they still match when position and status
    // agree.
    const bool ownWording = (static_cast<uint32_t>(status) & ~0xFFFu) == engine::kParseErrorBase &&
                            engine::native::HasOwnWording(number);
    try {
      events.push_back(std::string(what) + " at " + std::to_string(line) + ":" + std::to_string(column) +
                       " status " + ToText(status) + ": " +
                       (ownWording ? std::string("(the parser's own wording)")
                                   : Shown(std::u16string_view(message != nullptr ? message : u""))));
    } catch (...) {
    }
    return status;
  }

  bool stopAtRootEnd_;
  int depth_ = 0;
};

// The defaults describe a run for which no reader could be made: made is false, the status a
// failure and the event list empty.
struct SaxRun {
  bool made = false;
  Status status = engine::kFail;
  uint64_t stopOffset = 0;
  std::vector<std::string> events;
};

SaxRun RunSax(const Engine& e, std::string_view bytes, bool stopAtRootEnd) {
  SaxRun run;
  std::unique_ptr<engine::SaxReader> reader;
  if (e.createSaxReader(reader) != engine::kOk || !reader) return run;
  run.made = true;
  Recorder recorder(stopAtRootEnd);
  reader->PutContentHandler(&recorder);
  reader->PutErrorHandler(&recorder);
  run.status = reader->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Read after Parse has returned, since it tells where that parse stopped.
  run.stopOffset = reader->StopOffset();
  run.events = std::move(recorder.events);
  return run;
}

// A validity fault of the document type that libxml2's declaration handlers
// report (libxml2's validity errors, and a parameter entity not declared).
bool IsValidityFault(Status status) {
  // A status outside the parse error range is refused first, since the subtraction below would
  // give a meaningless number for it. Within the range, base + 26, base + 500 and base + 599 count
  // as validity faults, while base + 600 does not.
  if ((static_cast<uint32_t>(status) & ~0xFFFu) != engine::kParseErrorBase) return false;
  const auto number = static_cast<uint32_t>(status) - engine::kParseErrorBase;
  constexpr uint32_t kUndeclaredEntity = 26, kFirstValidity = 500, kPastValidity = 600;
  return number == kUndeclaredEntity || (number >= kFirstValidity && number < kPastValidity);
}

void CompareRuns(const SaxRun& a, const SaxRun& b, const std::string& category, bool referenceLoads,
                 std::vector<Difference>& out) {
  if (!b.made) {
    out.push_back({category + ": reader", "the native engine made no SAX reader"});
    return;
  }
  // The native reader ran to the end, or to the handler's stop.
  const bool nativeParsed = (static_cast<uint32_t>(b.status) & ~0xFFFu) != engine::kParseErrorBase;
  // All three conditions are needed: the document loads in the reference engine, the native pass
  // met no parse error, and libxml2's failure is a validity fault. A native status of kFail from
  // the stopping handler still counts as parsed. The return skips the other checks, because a
  // reader that failed early also differs in offset and events.
  if (referenceLoads && nativeParsed && IsValidityFault(a.status)) {
    out.push_back(Accepted(Known::kSaxValidityFault, category + ": libxml2 " +
                                                         (a.events.empty() ? "status " + ToText(a.status)
                                                                           : a.events.front()) +
                                                         " | native status " + ToText(b.status)));
    return;
  }
  // The results of these two checks are not used to return early, so one run can record a status,
  // an offset and an event difference together.
  Differs(out, category + ": status", a.status, b.status);
  Differs(out, category + ": stop offset", a.stopOffset, b.stopOffset);
  // Finds the length of the common beginning of both lists. With five events against three that
  // all match, i ends at 3 and the report names event 4, with "(none)" for the shorter side. Later
  // events are not reported, as they may only follow from the first difference.
  size_t i = 0;
  while (i < a.events.size() && i < b.events.size() && a.events[i] == b.events[i]) ++i;
  if (i == a.events.size() && i == b.events.size()) return;
  const std::string none = "(none)";
  const std::string& ea = i < a.events.size() ? a.events[i] : none;
  const std::string& eb = i < b.events.size() ? b.events[i] : none;
  // The category depends on the first differing pair alone: an error on either side makes it an
  // error event, even if the other side shows an element.
  const bool fault = ea.starts_with("fatal") || eb.starts_with("fatal") || ea.starts_with("error") ||
                     eb.starts_with("error");
  out.push_back({category + (fault ? ": error event" : ": element events"),
                 "event " + std::to_string(i + 1) + ": libxml2 " + ea + " | native " + eb});
}

}  // namespace

void CompareSax(std::string_view bytes, bool referenceLoads, std::vector<Difference>& out) {
  CompareRuns(RunSax(kReferenceEngine, bytes, false), RunSax(kNativeEngine, bytes, false), "sax", referenceLoads,
              out);
  // The second pass uses new readers and recorders, so no depth or events carry over from the full
  // pass.
  CompareRuns(RunSax(kReferenceEngine, bytes, true), RunSax(kNativeEngine, bytes, true),
              "sax stopped at the root's end", referenceLoads, out);
}

}  // namespace tvx::differential
