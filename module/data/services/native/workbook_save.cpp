/*
 * Fetches the bytes, hands them to the save dialog, and only then reports, in one place, a
 * failure, a success or nothing.
 */
#include "data/services/native/workbook_save.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/native/file_save_helper.hpp"

async::Task<void> saveExcelFile(ui::StatefulView& screen, WorkbookFetch fetch, std::string fileName, std::optional<std::string> savedMessage) {
  const auto alive = screen.lifetime();
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  try {
    std::string bytes = co_await fetch();
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), fileName, "Save " + fileName);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  // The screen may have gone during either wait, so its context is not touched before this check.
  if (!alive.alive()) co_return;
  if (failure) {
    AppSnackBar::showError(screen.context(), *failure);
  } else if (saved) {
    AppSnackBar::showSuccess(screen.context(), savedMessage.value_or("Saved " + fileName));
  }
}
