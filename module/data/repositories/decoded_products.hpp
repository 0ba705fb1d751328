#pragma once
// The products decoded from the device's product rows, each kept with a fingerprint of the row it came
// from, so that a reload decodes again only the rows that changed since the last read. The till and the
// catalogue read the whole list again after every sale and stock change; most rows are the same each time,
// and decoding a row's stored form is what such a read costs.
//
// Safe to use from several threads at once: lookups share a lock, keeping what was decoded takes it alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "data/database/tables/products_table.hpp"
#include "data/models/catalogue/product.hpp"

class DecodedProducts {
 public:
  // What a decoded product depends on: its row, the stored JSON texts kept as their hash.
  struct Fingerprint {
    ProductsTableData columns;  // the row without its three JSON texts
    std::size_t texts = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  static Fingerprint fingerprintOf(ProductsTableData& row);  // leaves `row` as it was

  // The product decoded before from a row with this fingerprint, if any.
  std::optional<Product> find(const Fingerprint& print) const;

  struct Decoded {
    Fingerprint print;
    Product product;
  };
  // Keeps what a read decoded. After a read of every row (`whole`), the products of rows no longer on the
  // device are forgotten, so that what is kept never outgrows the device's catalogue.
  void keep(std::vector<Decoded> decoded, bool whole, const std::vector<std::int64_t>& ids);

  std::size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::int64_t, Decoded> byId_;
};
