/*
 * Answers whether the product decoded earlier from a row still fits that row, and takes in newly
 * decoded ones. The number textsOf gives for a row serves both find and fingerprintOf, so the long
 * texts are hashed once for a lookup and the print made after a miss.
 */
#include "data/repositories/decoded_products.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "sql/operations.hpp"

using SharedProduct = std::shared_ptr<const Product>;

std::size_t DecodedProducts::textsOf(const ProductsTableData& row) {
  const std::hash<std::string_view> hash;
  std::size_t texts = hash(row.dataJson);
  sql::hashCombine(texts, hash(row.tagsJson));
  sql::hashCombine(texts, hash(row.variantsJson));
  return texts;
}

namespace {

// `use` given the row's columns alone, its texts moved aside meanwhile and then put back.
template <typename Use>
auto withTextsAside(ProductsTableData& row, Use use) {
  // The row is emptied of its texts during the call, so no other thread may read it meanwhile: the
  // class's lock guards the map, not the caller's row.
  std::string tags = std::exchange(row.tagsJson, {});
  std::string variants = std::exchange(row.variantsJson, {});
  std::string data = std::exchange(row.dataJson, {});
  auto result = use(std::as_const(row));
  row.tagsJson = std::move(tags);
  row.variantsJson = std::move(variants);
  row.dataJson = std::move(data);
  return result;
}

}  // namespace

DecodedProducts::Fingerprint DecodedProducts::fingerprintOf(ProductsTableData& row, std::size_t texts) {
  return {.columns = withTextsAside(row, [](const ProductsTableData& columns) { return columns; }), .texts = texts};
}

SharedProduct DecodedProducts::find(ProductsTableData& row, std::size_t texts) const {
  std::shared_lock lock(mutex_);
  const auto found = byId_.find(row.id);
  if (found == byId_.end() || found->second.print.texts != texts) return nullptr;
  // Kept columns have empty texts, so the row's must be empty too, or a row with any text would
  // never match.
  const bool same = withTextsAside(row, [&found](const ProductsTableData& columns) { return found->second.print.columns == columns; });
  return same ? found->second.product : nullptr;
}

void DecodedProducts::keep(std::vector<std::vector<Decoded>> decoded, bool whole, const std::vector<std::int64_t>& ids) {
  std::unique_lock lock(mutex_);
  // Nothing kept before this read: every product kept now is on the device.
  const bool nothingKept = byId_.empty();
  std::size_t fresh = 0;
  for (const auto& run : decoded) fresh += run.size();
  byId_.reserve(byId_.size() + fresh);
  for (auto& run : decoded) {
    for (auto& entry : run) {
      const std::int64_t id = entry.print.columns.id;
      // A changed row's product replaces the old one, which lives on in lists still sharing it.
      byId_.insert_or_assign(id, std::move(entry));
    }
  }
  // A partial read's ids say nothing of other rows. With 1, 2 and 3 kept, a whole read of 1 and 3
  // drops 2.
  if (!whole || nothingKept) return;
  const std::unordered_set<std::int64_t> present(ids.begin(), ids.end());
  std::erase_if(byId_, [&present](const auto& entry) { return !present.contains(entry.first); });
}

std::size_t DecodedProducts::size() const {
  std::shared_lock lock(mutex_);
  return byId_.size();
}
