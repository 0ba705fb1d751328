#pragma once
// Helpers for checking documents with independent tools (poppler's utilities, openpyxl, zbarimg).

#include <filesystem>
#include <string>
#include <string_view>

namespace docs::testing {

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs a shell command; its standard error joins the output unless `withErrors` is false.
CommandResult run(const std::string& command, bool withErrors = true);
std::string quote(const std::string& text);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path path(std::string_view name) const { return root_ / name; }
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path root_;
};

std::string readFile(const std::filesystem::path& path);
std::filesystem::path sourceDir();

}  // namespace docs::testing
