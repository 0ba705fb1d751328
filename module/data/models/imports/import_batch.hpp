#pragma once
// One imported file of past records (sales, expenses) as the server's import history lists it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

struct ImportBatch {
  std::string batchId{};                  // "batch", in its text form; passed to the undo call
  std::string fileName{};                 // "file_name"
  std::optional<Timestamp> importedAt{};  // "imported_at"
  std::int64_t count = 0;               // "sales", else "expenses": records the import created
  std::int64_t standing = 0;            // of those, records not voided
  double total = 0;                     // money total of the standing records
  std::optional<Date> firstDate{};        // "first_sale", else "first_date"
  std::optional<Date> lastDate{};         // "last_sale", else "last_date"

  static ImportBatch fromJson(const nlohmann::json& json);
};
