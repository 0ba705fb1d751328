#pragma once
// The one way a generated document (a spreadsheet export, a PDF, a CSV file, an import template) is
// written where the user chooses: the desktop's save dialog asks for the place and the bytes are written
// there. Each call answers the saved file's path, or none when the user cancels; a failing dialog or
// write reaches the caller unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"

struct SaveBytesOptions {
  std::string mimeType{};
  std::vector<std::string> allowedExtensions{};
  std::string dialogTitle{};  // "Save " + the file name when empty
};

class FileSaveHelper {
 public:
  static async::Task<std::optional<std::string>> saveBytes(std::string bytes, std::string fileName,
                                                           SaveBytesOptions options = {});
  static async::Task<std::optional<std::string>> saveExcel(std::string bytes, std::string fileName,
                                                           std::string dialogTitle = {});
  static async::Task<std::optional<std::string>> savePdf(std::string bytes, std::string fileName,
                                                         std::string dialogTitle = {});
  static async::Task<std::optional<std::string>> saveCsv(std::string bytes, std::string fileName,
                                                         std::string dialogTitle = {});

  // A file name made from record data, safe to suggest: "/", backslashes and control characters become "_",
  // so the name cannot point into another folder.
  static std::string safeFileName(std::string_view name);
};
