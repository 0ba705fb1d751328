#pragma once
// The stock line's fields that the stock pages filter and order by, kept as columns of `stock_items` beside
// its full form: the product's and the warehouse's names (the flat key first, the nested record's second)
// and the line's own reorder point. The assignments fill them from the full form, for rows written as raw
// statements and for the rows of a file made before the columns existed.

inline constexpr const char* kStockLineColumnsFromForm =
    "product_name = coalesce(json_extract(data_json, '$.product_name'), json_extract(data_json, '$.product_details.name')), "
    "warehouse_name = coalesce(json_extract(data_json, '$.warehouse_name'), json_extract(data_json, '$.warehouse_details.name')), "
    "reorder_point = CAST(json_extract(data_json, '$.reorder_point') AS REAL)";
