#pragma once
// The product a purchase line names, in the order the order's and the receipt's lines keep it: the line's
// id and the product and variant ids (the optional ones written when set), and the names and SKU the server
// adds (read only). Each record reads them by its own rules: `idRead` the line's and the variant's id,
// `productRead` the product's id, `textRead` the name and SKU, `optTextRead` the variant's name. The list
// gives members as data/models/record_fields.hpp describes.

#include <cstdint>
#include <optional>
#include <string>

#include "data/models/record_fields.hpp"

#define TAVRIN_PURCHASE_LINE_PRODUCT_FIELDS(F, R, idRead, productRead, textRead, optTextRead) \
  F(R, std::optional<std::int64_t>, id, {}, "id", idRead, Put::ifSet) \
  F(R, std::int64_t, product, 0, "product", productRead) \
  F(R, std::string, productName, {}, "product_name", textRead, Put::never) \
  F(R, std::string, productSku, {}, "product_sku", textRead, Put::never) \
  F(R, std::optional<std::int64_t>, variant, {}, "variant", idRead, Put::ifSet) \
  F(R, std::optional<std::string>, variantName, {}, "variant_name", optTextRead, Put::never)
