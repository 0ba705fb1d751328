#pragma once
// The stock line's fields that the stock pages filter and order by, kept as columns of `stock_items` beside
// its full form: the product's and the warehouse's names (the flat key first, the nested record's second)
// and the line's own reorder point; and those the inventory figures sum and select by: its stock value and
// the day its stock expires (the first ten characters of the expiry date). The assignments fill them from
// the full form, for rows written as raw statements and for the rows of a file made before the columns
// existed.

#define TAVRIN_STOCK_LINE_NAME_COLUMNS                                                                                            \
  "product_name = coalesce(json_extract(data_json, '$.product_name'), json_extract(data_json, '$.product_details.name')), "       \
  "warehouse_name = coalesce(json_extract(data_json, '$.warehouse_name'), json_extract(data_json, '$.warehouse_details.name')), " \
  "reorder_point = CAST(json_extract(data_json, '$.reorder_point') AS REAL)"
#define TAVRIN_STOCK_LINE_VALUE_COLUMNS                                  \
  "stock_value = CAST(json_extract(data_json, '$.stock_value') AS REAL), " \
  "expiry_day = substr(json_extract(data_json, '$.expiry_date'), 1, 10)"

inline constexpr const char* kStockLineNameColumnsFromForm = TAVRIN_STOCK_LINE_NAME_COLUMNS;
inline constexpr const char* kStockLineValueColumnsFromForm = TAVRIN_STOCK_LINE_VALUE_COLUMNS;
inline constexpr const char* kStockLineColumnsFromForm = TAVRIN_STOCK_LINE_NAME_COLUMNS ", " TAVRIN_STOCK_LINE_VALUE_COLUMNS;

#undef TAVRIN_STOCK_LINE_NAME_COLUMNS
#undef TAVRIN_STOCK_LINE_VALUE_COLUMNS
