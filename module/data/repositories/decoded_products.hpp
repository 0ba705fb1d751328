#pragma once
// The products decoded from the device's product rows, each kept with a fingerprint of the row it came
// from, so that a reload decodes again only the rows that changed since the last read. The till and the
// catalogue read the whole list again after every sale and stock change; most rows are the same each time,
// and decoding a row's stored form is what such a read costs. The products are shared, not copied, with
// the lists made of them.
//
// Safe to use from several threads at once: lookups share a lock, keeping what was decoded takes it alone.

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The hash of the row's JSON texts.
  static std::size_t textsOf(const ProductsTableData& row);
  // The fingerprint of a row whose texts hash to `texts` (leaves `row` as it was).
  static Fingerprint fingerprintOf(ProductsTableData& row, std::size_t texts);

  // The product decoded before from a row with the same columns and texts, or none (leaves `row` as it was).
  std::shared_ptr<const Product> find(ProductsTableData& row, std::size_t texts) const;

  struct Decoded {
    Fingerprint print;
    std::shared_ptr<const Product> product;
  };
  // Keeps what a read decoded (in runs, as the read's threads made them). After a read of every row
  // (`whole`), the products of rows no longer on the device are forgotten, so that what is kept never
  // outgrows the device's catalogue.
  void keep(std::vector<std::vector<Decoded>> decoded, bool whole, const std::vector<std::int64_t>& ids);

  std::size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::int64_t, Decoded> byId_;
};
