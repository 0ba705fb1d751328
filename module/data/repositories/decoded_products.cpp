#include "data/repositories/decoded_products.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "sql/operations.hpp"

DecodedProducts::Fingerprint DecodedProducts::fingerprintOf(ProductsTableData& row) {
  // The texts are moved aside while the columns are copied, so that only their hash is kept.
  std::string tags = std::exchange(row.tagsJson, {});
  std::string variants = std::exchange(row.variantsJson, {});
  std::string data = std::exchange(row.dataJson, {});
  Fingerprint print{.columns = row};
  const std::hash<std::string_view> hash;
  print.texts = hash(data);
  sql::hashCombine(print.texts, hash(tags));
  sql::hashCombine(print.texts, hash(variants));
  row.tagsJson = std::move(tags);
  row.variantsJson = std::move(variants);
  row.dataJson = std::move(data);
  return print;
}

std::optional<Product> DecodedProducts::find(const Fingerprint& print) const {
  std::shared_lock lock(mutex_);
  const auto found = byId_.find(print.columns.id);
  if (found == byId_.end() || !(found->second.print == print)) return std::nullopt;
  return found->second.product;
}

void DecodedProducts::keep(std::vector<Decoded> decoded, bool whole, const std::vector<std::int64_t>& ids) {
  std::unique_lock lock(mutex_);
  for (auto& entry : decoded) {
    const std::int64_t id = entry.print.columns.id;
    byId_.insert_or_assign(id, std::move(entry));
  }
  if (!whole) return;
  const std::unordered_set<std::int64_t> present(ids.begin(), ids.end());
  std::erase_if(byId_, [&present](const auto& entry) { return !present.contains(entry.first); });
}

std::size_t DecodedProducts::size() const {
  std::shared_lock lock(mutex_);
  return byId_.size();
}
