#pragma once
// Saving a workbook the server makes, from a screen: the bytes are fetched, the desktop's save dialog asks
// where, and the screen says what came of it ("Saved <file name>", or the failure's text). A cancelled
// dialog says nothing; a screen that went away meanwhile is not touched.
//
//   co_await saveExcelFile(*this, [repository, id] { return repository->registerWorkbook(id); }, fileName);

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/view.hpp"

// The bytes of a workbook to save.
using WorkbookFetch = std::function<async::Task<std::string>()>;

// Downloads and saves a workbook where the user chooses; "Saved <file name>" (or `savedMessage`) once saved.
// A cancelled save dialog shows nothing; a failure shows its message.
async::Task<void> saveExcelFile(ui::StatefulView& screen, WorkbookFetch fetch, std::string fileName,
                                std::optional<std::string> savedMessage = std::nullopt);
