#pragma once
// The desktop's open and save dialogs, through the file dialog service. A cancelled dialog answers none
// (or an empty list); a failing dialog or write reaches the caller as an exception.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"

// One entry of a dialog's type list: "Excel or CSV" with extensions {"xlsx", "xls", "csv"}.
struct FileTypeGroup {
  std::string label{};
  std::vector<std::string> extensions{};
  std::vector<std::string> mimeTypes{};
};

struct OpenFileOptions {
  std::string title{};  // the service's own title when empty
  std::vector<FileTypeGroup> typeGroups{};
  std::optional<std::string> initialDirectory{};
  std::optional<std::string> confirmButtonText{};
};

struct SaveFileOptions {
  std::string title{};
  std::string suggestedName{};
  std::vector<FileTypeGroup> typeGroups{};
  std::optional<std::string> initialDirectory{};
};

class FileDialogs {
 public:
  static constexpr const char* kChannel = "tavrin/file_selector";

  static async::Task<std::optional<std::string>> openFile(OpenFileOptions options);
  static async::Task<std::vector<std::string>> openFiles(OpenFileOptions options);
  static async::Task<std::optional<std::string>> chooseDirectory(std::string title);
  // Where to save; nothing is written.
  static async::Task<std::optional<std::string>> saveLocation(SaveFileOptions options);
  // Asks where to save and writes `bytes` there; answers the saved file's path.
  static async::Task<std::optional<std::string>> saveBytes(std::string bytes, SaveFileOptions options);
};
