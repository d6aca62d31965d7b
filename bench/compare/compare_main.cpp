// The comparison run: every workload for tarvex (its C API), raw libxml2 and
// pugixml, interleaved round by round so that a change in machine load hits
// all three alike; medians per figure, ratios to raw libxml2, targets.
//
//   compare_bench [--rounds N] [--quick]     the whole run (about a minute)
//   compare_bench --log                      W5 by deployment only
//   compare_bench --profile W [NAME [N]]    one workload (w1..w5) for a profiler,
//                                            ten seconds or N passes; w4list,
//                                            w4next, w4detach, w4traverser: one walk
//   compare_bench --memory NAME              internal: one library's memory
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/compare/inputs.h"
#include "bench/compare/log_deployments.h"
#include "bench/compare/logger_setup.h"
#include "bench/compare/stats.h"
#include "bench/compare/subject.h"
#include "zyrkaltarvex.h"

namespace bench {

double NowNs() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
}

// The buffer is static, so its 64 MB are allocated on the first call alone. The loop steps by 64
// bytes, a common cache line size, and writes back what it reads, so lines held from earlier work
// are pushed out by modified ones.
void EvictCaches() {
  static std::vector<char> buffer(64 << 20);
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<char>(buffer[i] + 1);
}

namespace {

constexpr size_t kAppDataBytes = 64 << 10;
// The sizes span a factor of four. Run divides the time per child at 100k by that at 25k, so a
// walk whose cost per child grows with the number of siblings shows up there.
constexpr size_t kSizesW4[] = {25000, 50000, 100000};
constexpr size_t kSelectionChildren = 10000;
constexpr Walk kWalks[] = {Walk::kList, Walk::kSiblings, Walk::kDetach, Walk::kTraverser};

struct Options {
  int rounds = 11;
  int bigRounds = 5;  // rounds that include the 32 MB document
};

// An unknown name gives nullptr, which MemoryChild and Profile turn into exit code 2. Run passes
// its own fixed names and does not check.
std::unique_ptr<Subject> Make(const std::string& name) {
  if (name == "tarvex") return MakeTarvex();
  if (name == "libxml2") return MakeLibxml2();
  if (name == "pugixml") return MakePugixml();
  return nullptr;
}

// ---- the machine ---------------------------------------------------------

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 tests for a prefix and looks no further along the line. The +2 steps
    // over the colon and the space after it.
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---- memory, one process per library -------------------------------------

long StatusKb(const char* key) {
  // atol skips the blanks after the key and stops at the unit, so "VmHWM:   5120 kB" gives 5120. A
  // key that is not there gives -1.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// The document is built before the first reading, so `before` covers the program and its input.
// VmHWM is a high-water mark and does not fall when memory is freed, so the second reading holds
// the peak of the load even if the library has given some of it back.
int MemoryChild(const std::string& name) {
  const std::string xml = RecordDocument(32 << 20);
  std::unique_ptr<Subject> s = Make(name);
  if (!s) return 2;
  const long before = StatusKb("VmHWM:");
  if (!s->Keep(xml)) return 1;
  // MeasureMemory parses this line from a pipe as "before after". Other output to stdout ahead of
  // it would break the parse.
  std::printf("%ld %ld\n", before, StatusKb("VmHWM:"));
  return 0;
}

// Peak resident kB of a child process that loads the 32 MB document with one
// library; `input` receives the peak before loading (program and input).
long MeasureMemory(const std::string& name, long& input) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  // The child executes the program anew instead of measuring itself after the fork, because a
  // forked copy would carry the parent's documents in its resident size. If exec fails, _exit ends
  // the child without flushing the stdio buffer it inherited, which would put the parent's pending
  // output into the pipe.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::execl("/proc/self/exe", "compare_bench", "--memory", name.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  // Zero-filled and read one byte short, so the text is terminated for sscanf.
  char buf[128] = {};
  // The parent has closed its own write end by now; otherwise this read would wait for ever on a
  // child that ends without printing. Such a child gives 0 bytes here and -1 as the result. The
  // pipe is read before the wait, so the child is reaped in either case.
  ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  long peak = -1;
  input = -1;
  if (n > 0 && std::sscanf(buf, "%ld %ld", &input, &peak) == 2) return peak;
  return -1;
}

// ---- figures ---------------------------------------------------------------

// One row: a figure per subject (ns, or kB for memory).
struct Row {
  std::string workload;
  std::string unit = "us";
  double bytes = 0;  // input size for a throughput column, 0 for none
  // Keyed by Subject::Name(), and read back with the names listed in Run, so the two must agree.
  std::map<std::string, Samples> by;
  double target = 0;  // largest tarvex/libxml2 ratio allowed, 0 for none
};

class Table {
 public:
  // Finds the row by its exact label or appends an empty one. The first use of a label therefore
  // fixes its place in the printed table, and a label spelled differently when read back gives a
  // new row without samples instead of an error.
  Row& At(const std::string& workload) {
    for (Row& r : rows_)
      if (r.workload == workload) return r;
    Row& r = rows_.emplace_back();
    r.workload = workload;
    return r;
  }
  const std::deque<Row>& Rows() const { return rows_; }

 private:
  std::deque<Row> rows_;  // references stay valid as rows are added
};

// Times the whole batch and returns the mean, so the two clock readings are spread over `calls`. A
// false result ends the process, since the time of a failed call would distort the medians
// unnoticed.
template <typename F>
double PerCallNs(int calls, F&& f) {
  const double t0 = NowNs();
  for (int i = 0; i < calls; ++i) {
    if (!f()) {
      std::fprintf(stderr, "a workload failed\n");
      std::exit(1);
    }
  }
  return (NowNs() - t0) / calls;
}

struct Inputs {
  std::string small = SmallMessage();
  std::string image = CombinedImage(kAppDataBytes);
  std::string mb1 = RecordDocument(1 << 20);
  std::string mb32 = RecordDocument(32 << 20);
  std::vector<std::string> wide;
  Inputs() {
    // Same order as kSizesW4: RunW4 uses one index for both, and Profile takes back() as the
    // largest document.
    for (size_t n : kSizesW4) wide.push_back(WideDocument(n));
  }
};

// These names become part of the W4 row labels, which PrintNativeTargets and Run look up again,
// and Profile matches their first word against its argument. A change here has to be made in those
// places too.
const char* WalkName(Walk w) {
  switch (w) {
    case Walk::kList: return "list";
    case Walk::kSiblings: return "next sibling";
    case Walk::kDetach: return "detach + release";
    case Walk::kTraverser: break;
  }
  return "traverser";
}

// The subjects in the order of this round: each comes first as often as
// the others, so that none alone meets the state the previous work left.
using Subjects = std::vector<Subject*>;

Subjects InTurn(const std::vector<std::unique_ptr<Subject>>& all, int round) {
  Subjects order;
  // Rotates the list by the round number: with three subjects, round 1 gives the order 1, 2, 0 and
  // round 3 is back at 0, 1, 2.
  for (size_t k = 0; k < all.size(); ++k) order.push_back(all[(k + static_cast<size_t>(round)) % all.size()].get());
  return order;
}

void RunW3(Table& t, const Subjects& subjects, const std::string& xml, const std::string& label) {
  for (Subject* s : subjects) {
    // Each load starts from memory given back to the system, as in a fresh
    // process, rather than from pages the previous subject left behind.
    ::malloc_trim(0);
    LoadCountSave r;
    // One call yields all three timings, so the count and the serialization work on the document
    // this very load has built.
    if (!s->LoadCountSerialize(xml, r)) {
      std::fprintf(stderr, "W3 failed for %s\n", s->Name());
      std::exit(1);
    }
    Row& load = t.At("W3 " + label + " load");
    load.bytes = static_cast<double>(xml.size());
    load.target = 1.2;
    load.by[s->Name()].Add(r.load);
    Row& count = t.At("W3 " + label + " count //*");
    count.target = 1.1;
    count.by[s->Name()].Add(r.count);
    Row& ser = t.At("W3 " + label + " serialize");
    // Throughput here is measured on the bytes written, not on the input, as the two can differ in
    // length.
    ser.bytes = static_cast<double>(r.bytes);
    ser.target = 1.2;
    ser.by[s->Name()].Add(r.serialize);
  }
}

// W4: time per child, each size and walk.
void RunW4(Table& t, const Subjects& subjects, const Inputs& in) {
  for (size_t k = 0; k < std::size(kSizesW4); ++k) {
    for (Subject* s : subjects) {
      if (!s->OpenWide(in.wide[k])) std::exit(1);
      for (Walk w : kWalks) {
        uint64_t visited = 0;
        double ns = 0;
        // A first walk, not counted, so that the timed one meets memory the
        // process already has: the figure is the cost per child itself.
        if (!s->WalkChildren(w, visited, ns) || !s->WalkChildren(w, visited, ns)) continue;
        // A walk that skips children would look fast, so a wrong count stops the run before its
        // time is recorded.
        if (visited != kSizesW4[k]) {
          std::fprintf(stderr, "W4 %s visited %llu of %zu\n", s->Name(),
                       static_cast<unsigned long long>(visited), kSizesW4[k]);
          std::exit(1);
        }
        // The label ends in the size in thousands, as in "W4 list 100k".
        Row& r = t.At("W4 " + std::string(WalkName(w)) + " " + std::to_string(kSizesW4[k] / 1000) + "k");
        r.unit = "ns/child";
        // The ratio to libxml2 is judged at the largest size only, and not for the traverser walk.
        // Growth with size is judged for all four walks in Run.
        if (kSizesW4[k] == 100000 && w != Walk::kTraverser) r.target = 1.5;
        // `ns` is the time of the whole walk: 5,000,000 ns over 100,000 children is recorded as 50
        // ns/child.
        r.by[s->Name()].Add(ns / static_cast<double>(visited));
      }
      s->CloseWide();
    }
  }
}

// W5: a failing call that writes records through the default logger, and
// one write(2) of a 200-byte line, the floor.
struct LogFigures {
  Samples floor, firstChild, badParameter;
  // Run divides the time of a GetFirstChild call on a leaf by this to get the cost of one record,
  // so it must follow the number of records that call writes.
  size_t recordsPerFirstChild = 2;
};

// Short batches of the three, taken in turn, so that they meet the same
// load on the machine.
void RunW5(LogFigures& f, int batches) {
  // Each batch adds one sample per figure, the mean of 200 calls. With 15 batches a round of Run
  // contributes 15 samples to each of the three.
  constexpr int kCalls = 200;
  static const std::string kLine = std::string(199, 'x') + "\n";
  const std::string path = "/tmp/tvx_compare_floor_" + std::to_string(::getpid());
  // If the file cannot be opened, the first write fails and PerCallNs ends the run, so no figure
  // is built on a missing floor.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  uint32_t rc = 0;
  // The length is passed explicitly: 5 + 7 + 6 = 18 characters, without the terminating zero. It
  // has to change along with the text.
  HTVXDOC doc = CreateDocByBin(reinterpret_cast<const uint8_t*>("<cmd><leaf/></cmd>"), 18, 0, &rc);
  PNODE root = GetDocumentElement(doc, &rc);
  PNODE leaf = GetFirstChild(root, &rc);
  for (int b = 0; b < batches; ++b) {
    f.floor.Add(PerCallNs(kCalls, [&] { return ::write(fd, kLine.data(), kLine.size()) > 0; }));
    // The leaf has no children, so a null result with RC_FAILED is what this workload counts as
    // success. Checking the code as well makes sure the intended failure path was timed and not
    // some other one.
    f.firstChild.Add(PerCallNs(kCalls, [&] {
      uint32_t code = 0;
      return GetFirstChild(leaf, &code) == nullptr && code == RC_FAILED;
    }));
    f.badParameter.Add(PerCallNs(kCalls, [&] {
      uint32_t code = 0;
      return GetFirstChild(nullptr, &code) == nullptr && code == RC_BAD_PARAMETER;
    }));
  }
  DeleteNode(leaf);
  DeleteNode(root);
  DeleteDoc(doc);
  ::close(fd);
  ::unlink(path.c_str());
}

// Two-call selection (size query, fill) against one evaluation that fills
// at once, each after an edit so that no earlier result can serve it.
struct SelectionFigures {
  Samples one, two;
};

void RunSelection(SelectionFigures& f, HTVXDOC doc, PNODE root, std::vector<PNODE>& handles,
                  int calls) {
  static const char16_t kExpr[] = u"/cmd/a[@k mod 3 = 0]/text()";
  int i = 0;
  // The value steps through a to z and the counter is shared by both measurements, so each edit
  // differs from the one before and really changes the document.
  auto touch = [&] {
    const char16_t value[2] = {static_cast<char16_t>(u'a' + i++ % 26), 0};
    SetAttribute(root, u"rev", value);
  };
  // Each selection hands out node handles that must be given back before the next one overwrites
  // the array. This happens inside the timed call, in both variants alike, so it adds the same
  // work to each.
  auto release = [&](uint64_t n) {
    for (uint64_t k = 0; k < n; ++k) DeleteNode(handles[k]);
  };
  // The array holds one entry per child, which is enough for any result. Of 10000 children with k
  // from 0 to 9999, the expression picks the multiples of 3, which are 3334.
  f.one.Add(PerCallNs(calls, [&] {
    touch();
    uint64_t count = 0;
    const bool ok = SelectNodes(doc, kExpr, handles.data(), handles.size(), &count) == RC_OK;
    release(count);
    return ok;
  }));
  f.two.Add(PerCallNs(calls, [&] {
    touch();
    uint64_t count = 0;
    // A null array with capacity 0 asks for the size only, and the code expects RC_OK for it. The
    // count it returns is then passed as the capacity of the second call, and no edit comes
    // between the two.
    bool ok = SelectNodes(doc, kExpr, nullptr, 0, &count) == RC_OK;
    ok = ok && SelectNodes(doc, kExpr, handles.data(), count, &count) == RC_OK;
    release(count);
    return ok;
  }));
}

// ---- output ------------------------------------------------------------------

std::string Fixed(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

void PrintTable(const Table& t, const std::vector<std::string>& names) {
  std::printf("\n| workload | unit |");
  for (const auto& n : names) std::printf(" %s |", n.c_str());
  std::printf(" tarvex/libxml2 | pugixml/libxml2 | tarvex MB/s | target | met |\n|---|---|");
  for (size_t i = 0; i < names.size(); ++i) std::printf("---:|");
  std::printf("---:|---:|---:|---:|---|\n");
  for (const Row& r : t.Rows()) {
    const bool count = r.workload.find("count") != std::string::npos;
    std::printf("| %s | %s |", r.workload.c_str(), count ? "us" : r.unit.c_str());
    const double scale = r.unit == "us" ? 1e-3 : 1.0;
    for (const auto& n : names) {
      auto it = r.by.find(n);
      if (it == r.by.end() || it->second.Empty()) {
        std::printf(" - |");
      } else {
        std::printf(" %s |", Fixed(it->second.Median() * scale, r.unit == "us" ? 1 : 1).c_str());
      }
    }
    // Gives 0 for a subject without samples, which the code below reads as "no figure" and prints
    // as "-". It uses find because operator[] would insert and the row is const.
    auto med = [&](const char* n) {
      auto it = r.by.find(n);
      return it == r.by.end() || it->second.Empty() ? 0.0 : it->second.Median();
    };
    const double base = med("libxml2"), tv = med("tarvex"), pg = med("pugixml");
    const double ratio = base > 0 ? tv / base : 0;
    std::printf(" %s | %s |", base > 0 && tv > 0 ? Fixed(ratio, 2).c_str() : "-",
                base > 0 && pg > 0 ? Fixed(pg / base, 2).c_str() : "-");
    // Bytes per ns times 1000 is MB/s in decimal megabytes: 1,048,576 bytes in 2,000,000 ns is
    // 0.524 bytes per ns, printed as 524.
    std::printf(" %s |", r.bytes > 0 && tv > 0 ? Fixed(r.bytes / tv * 1e3, 0).c_str() : "-");
    if (r.target > 0 && base > 0) {
      // The verdict uses the unrounded ratio, so 1.004 against a target of 1.00 prints as "1.00"
      // and "NO".
      std::printf(" <= %s | %s |\n", Fixed(r.target, 2).c_str(), ratio <= r.target ? "yes" : "NO");
    } else {
      std::printf(" | |\n");
    }
  }
}

// The native engine's own targets: ratios to pugixml for whole-document
// work, to raw libxml2 for the W4 walks, and the document's memory (peak
// after the load less the peak before it, which holds the input) to the
// input's size.
void PrintNativeTargets(Table& t, std::map<std::string, std::pair<long, long>>& mem, size_t inputBytes) {
  struct Target {
    const char* row;
    const char* against;
    double limit;
  };
  // The row strings are keys into the table and must match the labels made by Run, RunW3 and RunW4
  // to the letter.
  static constexpr Target kTargets[] = {
      {"W1 small message", "pugixml", 2.0},         {"W3 32 MB load", "pugixml", 1.5},
      {"W3 32 MB serialize", "pugixml", 1.2},       {"W3 32 MB count //*", "pugixml", 2.0},
      {"W4 list 100k", "libxml2", 1.5},             {"W4 next sibling 100k", "libxml2", 1.5},
      {"W4 detach + release 100k", "libxml2", 1.5},
  };
  std::printf("\nNative engine targets\n\n| figure | tarvex | other | ratio | target | met |\n"
              "|---|---:|---:|---:|---:|---|\n");
  for (const Target& target : kTargets) {
    Row& r = t.At(target.row);
    // At and operator[] insert what they do not find, so a figure that was not measured arrives
    // here empty and is left out. The table has already been printed by then, so the added rows do
    // not show.
    if (r.by["tarvex"].Empty() || r.by[target.against].Empty()) continue;
    const double tv = r.by["tarvex"].Median(), other = r.by[target.against].Median();
    const double scale = r.unit == "us" ? 1e-3 : 1.0;
    std::printf("| %s (%s against %s) | %s | %s | %s | <= %s | %s |\n", target.row,
                r.unit == "us" ? "us" : r.unit.c_str(), target.against, Fixed(tv * scale, 1).c_str(),
                Fixed(other * scale, 1).c_str(), Fixed(tv / other, 2).c_str(), Fixed(target.limit, 2).c_str(),
                tv / other <= target.limit ? "yes" : "NO");
  }
  const auto [peak, before] = mem["tarvex"];
  // The process readings are in kB and the input in bytes, hence the 1024. With 40,000 kB before
  // and 120,000 kB at the peak, 80,000 * 1024 over about 33.5 million bytes gives 2.44.
  const double times = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(inputBytes);
  std::printf("| document memory over its size (32 MB) | %s MB | %s MB | %s | <= 3.00 | %s |\n",
              Fixed((peak - before) / 1024.0, 1).c_str(), Fixed(inputBytes / 1048576.0, 1).c_str(),
              Fixed(times, 2).c_str(), times <= 3.0 ? "yes" : "NO");
}

// Runs one workload of one library over and over for a profiler, for ten
// seconds or `passes` passes (a fixed amount of work, for instruction counts):
// perf record -g compare_bench --profile w5 [tarvex|libxml2|pugixml]
// valgrind --tool=callgrind compare_bench --profile w1 tarvex 20
int Profile(const std::string& workload, const std::string& name, int passes) {
  LoggerSetup logger;
  std::unique_ptr<Subject> s = Make(name);
  if (!s) return 2;
  // The clock starts here, so building the inputs below counts towards the ten seconds. A pass
  // that has begun is finished even if the time runs out meanwhile.
  const double end = NowNs() + 10e9;
  const bool counted = passes > 0;
  // Counts down `passes` itself through the reference, so each call to it uses up one pass.
  auto more = [&] { return counted ? passes-- > 0 : NowNs() < end; };
  // W5 calls the C API directly and needs none of the inputs, so it branches off before they are
  // built. The library name has no influence on it beyond having to be a known one.
  if (workload == "w5") {
    LogFigures f;
    while (more()) RunW5(f, 50);
    return 0;
  }
  const Inputs in;
  const bool wide = workload.rfind("w4", 0) == 0;
  // The walks share one open document of 100,000 children, so a profile shows them and not
  // repeated parsing.
  if (wide && !s->OpenWide(in.wide.back())) return 1;
  while (more()) {
    if (workload == "w1") {
      PerCallNs(100, [&] { return s->SmallMessage(in.small); });
    } else if (workload == "w2") {
      PerCallNs(100, [&] { return s->CombinedImage(in.image); });
    } else if (workload == "w3") {
      LoadCountSave r;
      if (!s->LoadCountSerialize(in.mb32, r)) return 1;
    } else if (wide) {
      for (Walk w : kWalks) {
        uint64_t visited = 0;
        double ns = 0;
        const std::string name = WalkName(w);
        // Compares what follows "w4" with the first word of the walk's name: "w4detach" leaves
        // "detach", the start of "detach + release". For a name without a space find gives npos
        // and substr keeps the whole word. Plain "w4" runs all the walks in turn.
        if (workload == "w4" || workload.substr(2) == name.substr(0, name.find(' '))) s->WalkChildren(w, visited, ns);
      }
    } else {
      std::fprintf(stderr, "workloads: w1 w2 w3 w4 w4list w4next w4detach w4traverser w5\n");
      return 2;
    }
  }
  return 0;
}

int Run(const Options& o) {
  std::printf("machine: nproc %ld, CPU %s, load average at start %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              CpuModel().c_str(), LoadAverage().c_str());
  // Set up before the first library call and kept until the function returns, so that all records
  // of the run go through the same logger.
  LoggerSetup logger;
  if (!logger.Ready()) std::printf("warning: default logger not found, records are dropped\n");
  const Inputs in;
  std::printf("tarvex engine: %s\n", TVX_BENCH_ENGINE);
  std::printf("inputs: W1 %zu B, W2 %zu B, W3 %zu B and %zu B; %d rounds (%d with 32 MB)\n",
              in.small.size(), in.image.size(), in.mb1.size(), in.mb32.size(), o.rounds,
              o.bigRounds);
  // This order is the column order of the tables and the starting order for InTurn. The strings
  // are also what Make accepts and the keys of the samples.
  std::vector<std::string> names = {"tarvex", "libxml2", "pugixml"};
  std::vector<std::unique_ptr<Subject>> subjects;
  for (const auto& n : names) subjects.push_back(Make(n));

  uint32_t rc = 0;
  const std::string selXml = SelectionDocument(kSelectionChildren);
  HTVXDOC selDoc = CreateDocByBin(reinterpret_cast<const uint8_t*>(selXml.data()), selXml.size(), 0, &rc);
  PNODE selRoot = GetDocumentElement(selDoc, &rc);
  std::vector<PNODE> handles(kSelectionChildren);

  Table t;
  LogFigures logs;
  SelectionFigures sel;
  for (int round = 0; round < o.rounds; ++round) {
    const Subjects turn = InTurn(subjects, round);
    for (Subject* s : turn) {
      Row& w1 = t.At("W1 small message");
      w1.bytes = static_cast<double>(in.small.size());
      w1.target = 1.0;
      w1.by[s->Name()].Add(PerCallNs(300, [&] { return s->SmallMessage(in.small); }));
    }
    for (Subject* s : turn) {
      Row& w2 = t.At("W2 combined image");
      w2.bytes = static_cast<double>(in.image.size());
      w2.target = 1.0;
      w2.by[s->Name()].Add(PerCallNs(200, [&] { return s->CombinedImage(in.image); }));
    }
    RunW3(t, turn, in.mb1, "1 MB");
    // The 32 MB document takes part in the first bigRounds rounds only, so its medians rest on
    // fewer samples than those of the other rows.
    if (round < o.bigRounds) RunW3(t, turn, in.mb32, "32 MB");
    RunW4(t, turn, in);
    RunW5(logs, 15);
    RunSelection(sel, selDoc, selRoot, handles, 20);
    // Progress goes to stderr so that stdout can be redirected as a clean report.
    std::fprintf(stderr, "round %d of %d done\n", round + 1, o.rounds);
  }
  DeleteNode(selRoot);
  DeleteDoc(selDoc);

  std::printf("\nMedians of %d rounds; times in microseconds unless marked.\n", o.rounds);
  PrintTable(t, names);

  std::printf("\nW4: time per child at 100k over that at 25k (target <= 1.50)\n\n");
  std::printf("| walk | tarvex | libxml2 | pugixml | tarvex met |\n|---|---:|---:|---:|---|\n");
  // A ratio near 1 means that the total time grows in line with the number of children: 60 ns at
  // 25k and 75 ns at 100k give 1.25, within the target.
  for (Walk w : kWalks) {
    const std::string base = "W4 " + std::string(WalkName(w)) + " ";
    std::printf("| %s |", WalkName(w));
    // Stays 0 if tarvex has no samples for the walk, and the test below then reports "NO" rather
    // than passing a walk that was not measured.
    double tvRatio = 0;
    for (const auto& n : names) {
      Row& a = t.At(base + "25k");
      Row& b = t.At(base + "100k");
      if (a.by[n].Empty() || b.by[n].Empty()) {
        std::printf(" - |");
        continue;
      }
      const double r = b.by[n].Median() / a.by[n].Median();
      if (n == "tarvex") tvRatio = r;
      std::printf(" %s |", Fixed(r, 2).c_str());
    }
    std::printf(" %s |\n", tvRatio > 0 && tvRatio <= 1.5 ? "yes" : "NO");
  }

  const double floor = logs.floor.Median();
  // For example, 5000 ns per call is 2500 ns per record, which is 5.00 times a floor of 500 ns.
  const double perRecord = logs.firstChild.Median() / static_cast<double>(logs.recordsPerFirstChild);
  std::printf("\nW5: records through the default logger (level \"e\"), against write(2) of a 200-byte line\n\n");
  std::printf("| figure | ns | x floor | target | met |\n|---|---:|---:|---:|---|\n");
  std::printf("| write(2) floor | %s | 1.00 | | |\n", Fixed(floor, 0).c_str());
  std::printf("| GetFirstChild on a leaf, per call (a warning and an error) | %s | %s | | |\n",
              Fixed(logs.firstChild.Median(), 0).c_str(), Fixed(logs.firstChild.Median() / floor, 2).c_str());
  std::printf("| the same, per record | %s | %s | <= 10 | %s |\n", Fixed(perRecord, 0).c_str(),
              Fixed(perRecord / floor, 2).c_str(), perRecord / floor <= 10 ? "yes" : "NO");
  std::printf("| GetFirstChild(NULL), one error record written | %s | %s | <= 10 | %s |\n",
              Fixed(logs.badParameter.Median(), 0).c_str(),
              Fixed(logs.badParameter.Median() / floor, 2).c_str(),
              logs.badParameter.Median() / floor <= 10 ? "yes" : "NO");

  const double twoOverOne = sel.two.Median() / sel.one.Median();
  std::printf("\nTwo-call XPath selection (%zu children, a third selected, an edit before each)\n\n",
              kSelectionChildren);
  std::printf("| figure | us | ratio | target | met |\n|---|---:|---:|---:|---|\n");
  std::printf("| one call | %s | 1.00 | | |\n", Fixed(sel.one.Median() / 1e3, 1).c_str());
  std::printf("| size query + fill | %s | %s | <= 1.25 | %s |\n", Fixed(sel.two.Median() / 1e3, 1).c_str(),
              Fixed(twoOverOne, 2).c_str(), twoOverOne <= 1.25 ? "yes" : "NO");

  std::printf("\nMemory: peak resident size after loading the 32 MB document, one process each\n\n");
  std::printf("| library | peak MB | before loading MB | ratio to libxml2 | target | met |\n|---|---:|---:|---:|---:|---|\n");
  // Holds the peak first and the reading before loading second, both in kB. PrintNativeTargets
  // unpacks the pairs in this order.
  std::map<std::string, std::pair<long, long>> mem;
  for (const auto& n : names) {
    long input = 0;
    const long peak = MeasureMemory(n, input);
    mem[n] = {peak, input};
  }
  const double base = static_cast<double>(mem["libxml2"].first);
  for (const auto& n : names) {
    // Compares whole peaks, with program and input included on both sides, unlike the native
    // target, which subtracts the reading before the load.
    const double ratio = static_cast<double>(mem[n].first) / base;
    const bool judged = n == "tarvex";
    std::printf("| %s | %s | %s | %s | %s | %s |\n", n.c_str(), Fixed(mem[n].first / 1024.0, 1).c_str(),
                Fixed(mem[n].second / 1024.0, 1).c_str(), Fixed(ratio, 2).c_str(), judged ? "<= 1.00" : "",
                judged ? (ratio <= 1.0 ? "yes" : "NO") : "");
  }
  if (std::strcmp(TVX_BENCH_ENGINE, "native") == 0) PrintNativeTargets(t, mem, in.mb32.size());
  std::printf("\nload average at end %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace
}  // namespace bench

// The modes --memory, --profile and --log return as soon as they are met, so arguments after them
// are not parsed as options. The other options are applied from left to right, a later one
// overriding an earlier one.
int main(int argc, char** argv) {
  bench::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--memory" && i + 1 < argc) return bench::MemoryChild(argv[i + 1]);
    if (a == "--profile" && i + 1 < argc)
      return bench::Profile(argv[i + 1], i + 2 < argc ? argv[i + 2] : "tarvex",
                            i + 3 < argc ? std::atoi(argv[i + 3]) : 0);
    if (a == "--log") return bench::RunLogDeployments(15) ? 0 : 1;
    if (a == "--rounds" && i + 1 < argc) o.rounds = std::atoi(argv[++i]);
    else if (a == "--quick") o.rounds = 3, o.bigRounds = 1;
    else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--quick] [--log]\n", argv[0]);
      return 2;
    }
  }
  // Keeps the number printed in the header equal to the rounds that really include the large
  // document: --rounds 3 alone lowers it from 5 to 3.
  if (o.bigRounds > o.rounds) o.bigRounds = o.rounds;
  const int rc = bench::Run(o);
  // After the run, whose razerer.ini beside the executable is gone by now.
  return bench::RunLogDeployments(15) ? rc : 1;
}
