#include "data/services/native/file_save_helper.hpp"

#include "data/services/native/file_dialogs.hpp"

std::string FileSaveHelper::safeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return safe;
}

async::Task<std::optional<std::string>> FileSaveHelper::saveBytes(std::string bytes, std::string fileName,
                                                                  SaveBytesOptions options) {
  // The type and extensions are not passed on: the suggested name carries the extension, and the
  // desktop dialog shows no type filter.
  SaveFileOptions dialog{
      .title = options.dialogTitle.empty() ? "Save " + fileName : options.dialogTitle,
      .suggestedName = safeFileName(fileName),
  };
  co_return co_await FileDialogs::saveBytes(std::move(bytes), std::move(dialog));
}

async::Task<std::optional<std::string>> FileSaveHelper::saveExcel(std::string bytes, std::string fileName,
                                                                  std::string dialogTitle) {
  SaveBytesOptions options{.mimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                           .allowedExtensions = {"xlsx"},
                           .dialogTitle = std::move(dialogTitle)};
  co_return co_await saveBytes(std::move(bytes), std::move(fileName), std::move(options));
}

async::Task<std::optional<std::string>> FileSaveHelper::savePdf(std::string bytes, std::string fileName,
                                                                std::string dialogTitle) {
  SaveBytesOptions options{.mimeType = "application/pdf", .allowedExtensions = {"pdf"},
                           .dialogTitle = std::move(dialogTitle)};
  co_return co_await saveBytes(std::move(bytes), std::move(fileName), std::move(options));
}

async::Task<std::optional<std::string>> FileSaveHelper::saveCsv(std::string bytes, std::string fileName,
                                                                std::string dialogTitle) {
  SaveBytesOptions options{.mimeType = "text/csv", .allowedExtensions = {"csv"},
                           .dialogTitle = std::move(dialogTitle)};
  co_return co_await saveBytes(std::move(bytes), std::move(fileName), std::move(options));
}
