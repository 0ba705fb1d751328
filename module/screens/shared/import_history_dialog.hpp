#pragma once
// The history of a module's imports of past records: one row per imported file, and an undo that voids
// every record of a batch that still stands (its payments, stock and books reversed; the records stay,
// marked cancelled). The module supplies how batches are loaded and how one is undone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/imports/import_batch.hpp"
#include "ui/ui.hpp"

using ImportBatchLoader = std::function<async::Task<std::vector<ImportBatch>>()>;
// Undoes a batch, given its identifier and the reason; answers the server's map ("summary", "results").
using ImportBatchUndo = std::function<async::Task<nlohmann::json>(std::string batchId, std::string reason)>;
// The same, sent under `key`.
using KeyedImportBatchUndo = std::function<async::Task<nlohmann::json>(std::string batchId, std::string reason, std::string key)>;
// An undo as a decision on its batch ("undo:<batch>" in `keys`, kept by the caller past the dialog): pressed
// again after an outcome that is not known, it is a retry of the first press, under its key.
ImportBatchUndo undoUnderDecisionKey(std::shared_ptr<DecisionKeys> keys, KeyedImportBatchUndo undo);

// `noun` is the plural of the records ("sales"); `title` the dialog's ("Past sales imports").
async::Task<void> showImportHistory(ui::BuildContext& context, ImportBatchLoader load, std::string noun,
                                    std::string title, ImportBatchUndo undo);

// "5 Mar 2026".
std::string importDateText(const Date& date);
// The subtitle of a batch's row: "Imported 5 Mar 2026 · 12 sales · dated … · total … · 2 already voided".
std::string importBatchSubtitle(const ImportBatch& batch, const std::string& noun);
