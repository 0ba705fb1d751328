#pragma once
// The files of one benchmark run: a folder of the process's own under the system's temporary directory
// (a unique name, so runs side by side never meet each other's files), made on first use and removed with
// everything in it when the program ends.
//
//   const auto folder = bench::runFolder("checkout");   // <tmp>/tavrin-bench-XXXXXX/checkout, created
//   bench::emptyFolder(folder);                          // the files of an earlier repetition gone

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

namespace detail {

class RunRoot {
 public:
  RunRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder under " + pattern);
    path_ = pattern;
  }
  ~RunRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunRoot(const RunRoot&) = delete;
  RunRoot& operator=(const RunRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& runRoot() {
  static const RunRoot root;
  return root.path();
}

}  // namespace detail

// `name` under this run's folder, created if missing.
inline std::filesystem::path runFolder(const std::string& name) {
  auto folder = detail::runRoot() / name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Removes everything inside `folder` and keeps the folder.
inline void emptyFolder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

}  // namespace bench
