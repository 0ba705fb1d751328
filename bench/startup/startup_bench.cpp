// exec → first painted frame, and resident memory once the sign-in page shows, for the program against a
// bare GTK 3 window (bench_bare_window) and against that window drawing the sign-in page's words with the
// program's fonts (bench_text_window, the second baseline), measured in one run by turns, each start with fresh data folders
// and a session bus of its own with an unlocked keyring, the program talking to a loopback server. The
// figures are medians of the repetitions; the ratios are the program's medians over the window's.
// Needs a display; on an Xvfb started by hand both programs draw without GL:
//
//   Xvfb :77 -screen 0 1920x1080x24 -nolisten tcp -extension GLX &
//   DISPLAY=:77 build-bench/bench/startup_bench    STARTUP_BENCH_RUNS=10 (default)
//
// The first frame is seen twice: from inside each program (frame_probe, when its frame clock has painted)
// and from outside (bench_pixel_probe, a separate X client that sees the frame's pixels on the screen).
//
// STARTUP_BENCH_PROGRAM=<path> measures another build of the program (an earlier one, side by side).
// STARTUP_BENCH_SMAPS=<folder> keeps each start's /proc/<pid>/smaps at the measuring point in that folder, and
// which pages of its mapped files are resident.
//
// (under xvfb-run, GTK brought in Mesa's GL libraries for both, adding about 150 ms and 50 MiB to each and
// hiding the difference).

#include <benchmark/benchmark.h>
#include <glib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "harness/median.hpp"
#include "support/loopback_server.hpp"
#include "support/private_keyring.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// After the first frame, the splash shows for at least two seconds before the sign-in page.
constexpr auto kSignInPageAfter = 4s;
// The CPU time is that of the first seconds from exec.
constexpr auto kCpuWindow = 5s;

long long nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

fs::path benchDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Start {
  double mappedMs = -1;
  double paintedMs = -1;
  double pixelsMs = -1;  // the first frame's pixels on the screen, seen from outside
  double residentMiB = -1;
  double anonymousMiB = -1;  // heap, stacks, relocated and written data
  double fileMiB = -1;       // pages of mapped files: code, read-only data, fonts
  int libraries = -1;
  double cpuMs = -1;  // user and system time of all threads in the first kCpuWindow
};

// Fresh data, configuration, cache and runtime folders and a private session bus with a keyring, in this
// process's environment (the started program inherits it) for as long as the object lives.
class FreshDesktop {
 public:
  FreshDesktop() {
    gchar* dir = g_dir_make_tmp("tavrin-startup-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    for (const char* sub : {"data", "config", "cache", "runtime"}) fs::create_directory(root_ / sub);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    keyring_ = std::make_unique<testsupport::PrivateKeyring>();
  }
  ~FreshDesktop() {
    keyring_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }
  const std::string& problem() const { return keyring_->problem(); }

 private:
  fs::path root_;
  std::unique_ptr<testsupport::PrivateKeyring> keyring_;
};

std::map<std::string, long long> readProbe(const fs::path& file) {
  std::map<std::string, long long> marks;
  std::ifstream in(file);
  std::string what;
  long long at = 0;
  while (in >> what >> at) marks[what] = at;
  return marks;
}

// The fields of /proc/<pid>/status given in kB, in MiB.
std::map<std::string, double> memoryStatus(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::map<std::string, double> fields;
  std::string name;
  while (status >> name) {
    if (name == "VmRSS:" || name == "RssAnon:" || name == "RssFile:" || name == "RssShmem:") {
      double kilobytes = 0;
      status >> kilobytes;
      fields[name] = kilobytes / 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return fields;
}

// Which pages of each mapping of a file are resident: the mapping's line of /proc/<pid>/maps, then a line
// of one character per page from its start, '1' resident and '0' not (from /proc/<pid>/pagemap).
void keepResidentPages(pid_t pid, const fs::path& target) {
  std::ifstream maps(fmt::format("/proc/{}/maps", pid));
  const int pagemap = open(fmt::format("/proc/{}/pagemap", pid).c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return;
  std::ofstream out(target);
  const long page = sysconf(_SC_PAGESIZE);
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find('/') == std::string::npos) continue;
    unsigned long from = 0;
    unsigned long to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2) continue;
    std::vector<std::uint64_t> entries((to - from) / page);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (pread(pagemap, entries.data(), bytes, static_cast<off_t>(from / page * sizeof(std::uint64_t))) != bytes) continue;
    out << line << '\n';
    for (const std::uint64_t entry : entries) out << ((entry >> 63) != 0 ? '1' : '0');
    out << '\n';
  }
  close(pagemap);
}

// With STARTUP_BENCH_SMAPS naming a folder, each start's /proc/<pid>/smaps at the measuring point is kept
// there as <program>-<n>.smaps (where the memory lies, mapping by mapping), and the resident pages of its
// mapped files as <program>-<n>.pages (see keepResidentPages).
void keepSmaps(pid_t pid, const std::string& program) {
  const char* folder = std::getenv("STARTUP_BENCH_SMAPS");
  if (folder == nullptr || *folder == '\0') return;
  static std::map<std::string, int> starts;
  const auto stem = fmt::format("{}-{}", fs::path(program).filename().string(), ++starts[program]);
  // Read as a stream: the files of /proc give no size to copy by.
  std::ifstream smaps(fmt::format("/proc/{}/smaps", pid));
  std::ofstream(fs::path(folder) / (stem + ".smaps")) << smaps.rdbuf();
  keepResidentPages(pid, fs::path(folder) / (stem + ".pages"));
}

// The user and system time of all threads of `pid` so far (those that ended too), from /proc/<pid>/stat,
// in clock ticks: the reading when the process cannot be ended at the end of the window.
double cpuMsSoFar(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in brackets may hold blanks: the fields are counted after its closing bracket.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoll(field);
    if (i == 15) system = std::stoll(field);
  }
  return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The pixel probe, watching the display from before the program's exec until it saw the first frame's
// pixels; its marks are in `file`.
class PixelProbe {
 public:
  explicit PixelProbe(fs::path file) : file_(std::move(file)) {
    const std::string probe = (benchDir() / "bench_pixel_probe").string();
    pid_ = fork();
    if (pid_ == 0) {
      execl(probe.c_str(), probe.c_str(), file_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!readProbe(file_).count("ready")) {
      if (std::chrono::steady_clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
        stop();
        throw std::runtime_error("the pixel probe did not start watching the display");
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  PixelProbe(const PixelProbe&) = delete;
  PixelProbe& operator=(const PixelProbe&) = delete;
  ~PixelProbe() { stop(); }

  // When it saw the first frame's pixels (the monotonic clock in nanoseconds), or -1 when it did not within
  // `wait` or gave up.
  long long painted(std::chrono::steady_clock::duration wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      const bool ended = pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (ended) pid_ = -1;
      auto marks = readProbe(file_);
      if (marks.count("painted")) return marks["painted"];
      if (pid_ < 0) break;
      std::this_thread::sleep_for(1ms);
    }
    return -1;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  fs::path file_;
  pid_t pid_ = -1;
};

int librariesLoaded(pid_t pid) {
  std::ifstream maps(fmt::format("/proc/{}/maps", pid));
  std::set<std::string> libraries;
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) libraries.insert(line.substr(slash));
  }
  return static_cast<int>(libraries.size());
}

// One start of `program` (with `argument` when not empty), measured from just before exec.
Start startOnce(const std::string& program, const std::string& serverUrl, const std::string& argument = {}) {
  FreshDesktop desktop;
  if (!desktop.problem().empty()) throw std::runtime_error("no keyring: " + desktop.problem());
  const fs::path probe = desktop.root() / "probe";
  const std::string module = (benchDir() / "libtavrin_bench_frame_probe.so").string();
  PixelProbe pixels(desktop.root() / "pixels");
  const long long started = nowNanoseconds();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("GTK_MODULES", module.c_str(), 1);
    setenv("FRAME_PROBE_OUT", probe.c_str(), 1);
    setenv("TAVRIN_API_BASE_URL", serverUrl.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    if (argument.empty()) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  Start start;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::map<std::string, long long> marks;
  while (std::chrono::steady_clock::now() < deadline) {
    marks = readProbe(probe);
    if (marks.count("painted")) break;
    if (waitpid(pid, nullptr, WNOHANG) == pid) throw std::runtime_error(program + " ended before its first frame");
    std::this_thread::sleep_for(1ms);
  }
  const auto cpuUntil = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(started)) + kCpuWindow;
  if (marks.count("painted")) {
    start.mappedMs = static_cast<double>(marks["mapped"] - started) / 1e6;
    start.paintedMs = static_cast<double>(marks["painted"] - started) / 1e6;
    const long long seen = pixels.painted(5s);
    if (seen > 0) start.pixelsMs = static_cast<double>(seen - started) / 1e6;
    const auto memoryAt = std::chrono::steady_clock::now() + kSignInPageAfter;
    if (memoryAt > cpuUntil) {
      // A slow start: the window ends before the memory is read.
      std::this_thread::sleep_until(cpuUntil);
      start.cpuMs = cpuMsSoFar(pid);
    }
    std::this_thread::sleep_until(memoryAt);
    auto memory = memoryStatus(pid);
    start.residentMiB = memory.count("VmRSS:") ? memory["VmRSS:"] : -1;
    start.anonymousMiB = memory.count("RssAnon:") ? memory["RssAnon:"] : -1;
    start.fileMiB = memory.count("RssFile:") ? memory["RssFile:"] : -1;
    start.libraries = librariesLoaded(pid);
    keepSmaps(pid, program);
  }
  if (start.cpuMs < 0) {
    // Ended at the end of the window, its own usage (to the microsecond) is the window's.
    std::this_thread::sleep_until(cpuUntil);
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    start.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (start.paintedMs < 0) throw std::runtime_error(program + " drew no frame within 30 s");
  if (start.pixelsMs < 0) throw std::runtime_error("the pixel probe saw no frame of " + program);
  return start;
}

int runs() {
  const char* text = std::getenv("STARTUP_BENCH_RUNS");
  const int count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 10;
}

// Same as ours (both baselines): exec to the first painted 1280x720 frame, fresh data folders, own session bus.
void BM_StartUpAgainstBareWindow(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  testsupport::LoopbackServer server;  // answers 404 to everything: the sign-in page needs nothing from it
  const char* other = std::getenv("STARTUP_BENCH_PROGRAM");
  const std::string program = other != nullptr && *other != '\0' ? std::string(other) : std::string(TAVRIN_BIN_DIR) + "/tavrin";
  const std::string bare = (benchDir() / "bench_bare_window").string();
  const std::string text = (benchDir() / "bench_text_window").string();
  const std::string fonts = (fs::path(program).parent_path() / "data" / "fonts").string();
  std::vector<double> pixels, barePixels, textPixels;
  std::vector<double> painted, bareMs, mapped, bareMapped, resident, bareResident, anonymous, bareAnonymous, file,
      bareFile, textMs, textResident, cpu, bareCpu, textCpu;
  int libraries = 0, bareLibraries = 0;
  for (auto _ : state) {
    try {
      for (int i = 0; i < runs(); ++i) {
        const Start b = startOnce(bare, server.url(""));
        const Start p = startOnce(program, server.url(""));
        const Start t = startOnce(text, server.url(""), fonts);
        textMs.push_back(t.paintedMs);
        pixels.push_back(p.pixelsMs);
        barePixels.push_back(b.pixelsMs);
        textPixels.push_back(t.pixelsMs);
        cpu.push_back(p.cpuMs);
        bareCpu.push_back(b.cpuMs);
        textCpu.push_back(t.cpuMs);
        textResident.push_back(t.residentMiB);
        bareMs.push_back(b.paintedMs);
        bareMapped.push_back(b.mappedMs);
        bareResident.push_back(b.residentMiB);
        painted.push_back(p.paintedMs);
        mapped.push_back(p.mappedMs);
        resident.push_back(p.residentMiB);
        anonymous.push_back(p.anonymousMiB);
        bareAnonymous.push_back(b.anonymousMiB);
        file.push_back(p.fileMiB);
        bareFile.push_back(b.fileMiB);
        libraries = p.libraries;
        bareLibraries = b.libraries;
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.counters["first_frame_ms"] = bench::median(painted);
  state.counters["bare_first_frame_ms"] = bench::median(bareMs);
  state.counters["first_frame_ratio"] = bench::median(painted) / bench::median(bareMs);
  // The same moment seen from outside the programs, on the screen.
  state.counters["pixels_first_frame_ms"] = bench::median(pixels);
  state.counters["bare_pixels_first_frame_ms"] = bench::median(barePixels);
  state.counters["pixels_first_frame_ratio"] = bench::median(pixels) / bench::median(barePixels);
  state.counters["text_pixels_first_frame_ms"] = bench::median(textPixels);
  state.counters["pixels_first_frame_ratio_text"] = bench::median(pixels) / bench::median(textPixels);
  state.counters["mapped_ms"] = bench::median(mapped);
  state.counters["bare_mapped_ms"] = bench::median(bareMapped);
  state.counters["rss_MiB"] = bench::median(resident);
  state.counters["bare_rss_MiB"] = bench::median(bareResident);
  state.counters["rss_ratio"] = bench::median(resident) / bench::median(bareResident);
  state.counters["rss_anon_MiB"] = bench::median(anonymous);
  state.counters["bare_rss_anon_MiB"] = bench::median(bareAnonymous);
  state.counters["rss_file_MiB"] = bench::median(file);
  state.counters["bare_rss_file_MiB"] = bench::median(bareFile);
  // The second baseline: the bare window that also draws the sign-in page's words with the same fonts.
  state.counters["text_first_frame_ms"] = bench::median(textMs);
  state.counters["text_rss_MiB"] = bench::median(textResident);
  state.counters["first_frame_ratio_text"] = bench::median(painted) / bench::median(textMs);
  state.counters["rss_ratio_text"] = bench::median(resident) / bench::median(textResident);
  state.counters["cpu_5s_ms"] = bench::median(cpu);
  state.counters["bare_cpu_5s_ms"] = bench::median(bareCpu);
  state.counters["cpu_ratio"] = bench::median(cpu) / bench::median(bareCpu);
  state.counters["text_cpu_5s_ms"] = bench::median(textCpu);
  state.counters["libraries"] = libraries;
  state.counters["bare_libraries"] = bareLibraries;
}
BENCHMARK(BM_StartUpAgainstBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
