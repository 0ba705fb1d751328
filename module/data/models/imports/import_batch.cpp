/*
 * Turns one JSON entry of the import history into an `ImportBatch`, reading the fields through
 * `JsonFields` and the counts through `countOf`, which gives 0 for a missing or unreadable value.
 */
#include "data/models/imports/import_batch.hpp"

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

namespace {

// A number's integer part, or the text of a whole number; 0 for anything else ("40.0" as text too).
std::int64_t countOf(const nlohmann::json* value) {
  return value ? json_value::integer(*value).value_or(0) : 0;
}

}  // namespace

ImportBatch ImportBatch::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  ImportBatch batch;
  // An id with no text form is kept as its JSON dump, so the undo call still gets a value.
  if (const auto* id = fields.find("batch")) batch.batchId = json_value::text(*id).value_or(id->dump());
  batch.fileName = fields.text("file_name");
  batch.importedAt = fields.timestamp("imported_at");
  batch.count = countOf(fields.findFirst({"sales", "expenses"}));
  batch.standing = countOf(fields.find("standing"));
  batch.total = fields.number("total");
  if (const auto* first = fields.findFirst({"first_sale", "first_date"})) batch.firstDate = json_value::date(*first);
  if (const auto* last = fields.findFirst({"last_sale", "last_date"})) batch.lastDate = json_value::date(*last);
  return batch;
}
