#pragma once
// Memory peaks measured in a process of their own. A forked child starts with its parent's memory
// high-water mark (and a parent that has built sample data has a high one), so the benchmark program
// runs itself again: `<program> --peak-of=<name> [argument]` runs only the named work and prints how far
// the process's peak resident memory (VmHWM) rose above its resident memory before the work, in bytes.
//
//   int main(int argc, char** argv) {
//     bench::runPeakWorkIfAsked(argc, argv, {{"write", [](const std::string&) { writeWorkbook(); }}});
//     ...
//   }
//   double megabytes = bench::peakGrowthMegabytes("write");
//
// Work that must first load its input calls bench::measurePeakFromHere() once the input is in memory.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

using PeakWork = std::function<void(const std::string& argument)>;

namespace detail {

constexpr const char* peakOption = "--peak-of=";

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline long long statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == field + ":") {
      long long kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

inline long long baseline = -1;

}  // namespace detail

// Starts the measured stretch here: the peak so far is forgotten (Linux resets VmHWM on "5" written to
// /proc/self/clear_refs) and the resident memory now is the baseline.
inline void measurePeakFromHere() {
  std::ofstream("/proc/self/clear_refs") << "5";
  detail::baseline = detail::statusBytes("VmRSS");
}

// When the command line asks for a peak, runs that work, prints the growth and exits.
inline void runPeakWorkIfAsked(int argc, char** argv, const std::map<std::string, PeakWork>& works) {
  if (argc < 2) return;
  const std::string option = argv[1];
  if (option.rfind(detail::peakOption, 0) != 0) return;
  const auto work = works.find(option.substr(std::string(detail::peakOption).size()));
  if (work == works.end()) {
    std::fprintf(stderr, "no such work: %s\n", option.c_str());
    std::exit(2);
  }
  measurePeakFromHere();
  work->second(argc > 2 ? argv[2] : "");
  const long long peak = detail::statusBytes("VmHWM");
  std::printf("%lld\n", peak - detail::baseline);
  std::exit(detail::baseline < 0 || peak < 0 ? 1 : 0);
}

// The growth of the named work's peak in a fresh run of this program, in MiB; -1 when the run failed.
inline double peakGrowthMegabytes(const std::string& name, const std::string& argument = {}) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::string option = detail::peakOption + name;
    std::vector<char*> args{const_cast<char*>("/proc/self/exe"), option.data()};
    std::string copy = argument;
    if (!copy.empty()) args.push_back(copy.data());
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[64];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return -1;
  return std::strtod(out.c_str(), nullptr) / (1 << 20);
}

}  // namespace bench
