#pragma once
// What the record imports of one page (customers, suppliers) share around their own rows: choosing the
// file, saving the template, the done step's summary and leaving the page.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/ui.hpp"

// The file the user chose in the open dialog, filtered to `extensions` under `label`. A failing dialog
// shows its message in a red snack. None when it was cancelled or failed, or the view is gone.
async::Task<std::optional<std::string>> pickImportFile(ui::StatefulView& view, std::string label, std::vector<std::string> extensions);

// Makes the template's bytes and saves them through the save dialog under `fileName`, then tells the user
// in a snack: "Template saved. Open it from the folder you selected." or "Could not save template: " and
// why (nothing when the view is gone by then).
async::Task<void> saveImportTemplate(ui::StatefulView& view, std::function<std::string()> bytes, std::string fileName,
                                     std::string dialogTitle);

// Back to the page that opened the import with `imported` as the result, else to `fallback`.
void leaveImportPage(ui::BuildContext& context, bool imported, const std::string& fallback);

// "user" or "users" by the count.
std::string importPlural(std::size_t count, const std::string& word);

// The done step: a green check or, with problems, a red mark; "<noun> Import Complete" ("Import Needs
// Attention" when there are problems and nothing went in); the count lines; the problems; then "Import
// Another File" and "Done", side by side, or one above the other below 600 wide. Keys start with `key`.
struct ImportDoneSummary {
  std::string key{};  // "cust-import"
  std::string noun{};  // "Customer"
  bool anyImported = false;
  ui::Nodes counts{};
  std::vector<std::string> problems{};
  std::function<void()> onDone{};
  std::function<void()> onAgain{};
  ui::Node build(ui::BuildContext& context) const;
};
