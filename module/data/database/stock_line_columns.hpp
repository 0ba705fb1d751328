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

// Whether a stock line is low, kept as the line's `low_stock` column so that the low lines are counted and
// listed from a partial index instead of measuring every line against the catalogue: never a line of an
// inactive warehouse; a line of an active catalogue product when the product tracks inventory and the
// on-hand quantity is at most the largest of the line's reorder point, the product's threshold and its
// reorder point; any other line by its own flag. 1 or 0, never null. The assignment fills it for the rows
// an UPDATE of `stock_items` touches; the triggers keep it for every write of a line, a product or a
// warehouse that can change the verdict. The line's warehouse (never null) is looked up by its id, not by
// a list of the inactive warehouses built again for each line a sale writes. `line` names the row the
// verdict is of: `stock_items` in an UPDATE, NEW in a trigger's condition.
#define TAVRIN_STOCK_LINE_LOW_VERDICT_OF(line)                                                                      \
  "coalesce(NOT EXISTS (SELECT 1 FROM warehouses w WHERE w.id = " #line ".warehouse_id AND w.is_active = 0) AND "   \
  "coalesce((SELECT coalesce(p.track_inventory = 1 AND " #line ".quantity_on_hand <= "                             \
  "max(coalesce(" #line ".reorder_point, 0), p.low_stock_threshold, p.reorder_point), 0) FROM products p WHERE "     \
  "p.id = " #line ".product_id AND p.is_active = 1), " #line ".is_low_stock = 1), 0)"
#define TAVRIN_STOCK_LINE_LOW_VERDICT TAVRIN_STOCK_LINE_LOW_VERDICT_OF(stock_items)
#define TAVRIN_STOCK_LINE_LOW_SET "UPDATE stock_items SET low_stock = " TAVRIN_STOCK_LINE_LOW_VERDICT " WHERE "
// A line's own write runs the UPDATE only when the verdict of the line as written differs from the one it
// holds: a sale's change of the quantity mostly leaves it as it was, and the line is then not written twice.
#define TAVRIN_STOCK_LINE_LOW_CHANGED "WHEN NEW.low_stock IS NOT " TAVRIN_STOCK_LINE_LOW_VERDICT_OF(NEW) " "

inline constexpr const char* kStockLineLowColumnFromRule = "low_stock = " TAVRIN_STOCK_LINE_LOW_VERDICT;
// The two triggers of a product's insert and update, which a large batch of product writes sets aside (see
// kProductWriteTriggersDrop).
#define TAVRIN_PRODUCT_WRITE_LOW_TRIGGERS                                                                       \
  "CREATE TRIGGER IF NOT EXISTS products_low_stock_after_insert AFTER INSERT ON products BEGIN "                  \
  TAVRIN_STOCK_LINE_LOW_SET "product_id = NEW.id; END;"                                                           \
  "CREATE TRIGGER IF NOT EXISTS products_low_stock_after_update AFTER UPDATE OF id, is_active, track_inventory, " \
  "low_stock_threshold, reorder_point ON products BEGIN "                                                         \
  TAVRIN_STOCK_LINE_LOW_SET "product_id IN (OLD.id, NEW.id); END;"

inline constexpr const char* kStockLineLowTriggers =
    // Made again, so that a file of an earlier version gets the verdict as spelled here.
    "DROP TRIGGER IF EXISTS stock_items_low_after_insert;"
    "DROP TRIGGER IF EXISTS stock_items_low_after_update;"
    "DROP TRIGGER IF EXISTS products_low_stock_after_insert;"
    "DROP TRIGGER IF EXISTS products_low_stock_after_update;"
    "DROP TRIGGER IF EXISTS products_low_stock_after_delete;"
    "DROP TRIGGER IF EXISTS warehouses_low_stock_after_insert;"
    "DROP TRIGGER IF EXISTS warehouses_low_stock_after_update;"
    "DROP TRIGGER IF EXISTS warehouses_low_stock_after_delete;"
    "CREATE TRIGGER IF NOT EXISTS stock_items_low_after_insert AFTER INSERT ON stock_items "
    TAVRIN_STOCK_LINE_LOW_CHANGED "BEGIN " TAVRIN_STOCK_LINE_LOW_SET "rowid = NEW.rowid; END;"
    "CREATE TRIGGER IF NOT EXISTS stock_items_low_after_update AFTER UPDATE OF warehouse_id, product_id, "
    "quantity_on_hand, reorder_point, is_low_stock ON stock_items "
    TAVRIN_STOCK_LINE_LOW_CHANGED "BEGIN " TAVRIN_STOCK_LINE_LOW_SET "rowid = NEW.rowid; END;"
    TAVRIN_PRODUCT_WRITE_LOW_TRIGGERS
    "CREATE TRIGGER IF NOT EXISTS products_low_stock_after_delete AFTER DELETE ON products BEGIN "
    TAVRIN_STOCK_LINE_LOW_SET "product_id = OLD.id; END;"
    "CREATE TRIGGER IF NOT EXISTS warehouses_low_stock_after_insert AFTER INSERT ON warehouses BEGIN "
    TAVRIN_STOCK_LINE_LOW_SET "warehouse_id = NEW.id; END;"
    "CREATE TRIGGER IF NOT EXISTS warehouses_low_stock_after_update AFTER UPDATE OF id, is_active ON warehouses BEGIN "
    TAVRIN_STOCK_LINE_LOW_SET "warehouse_id IN (OLD.id, NEW.id); END;"
    "CREATE TRIGGER IF NOT EXISTS warehouses_low_stock_after_delete AFTER DELETE ON warehouses BEGIN "
    TAVRIN_STOCK_LINE_LOW_SET "warehouse_id = OLD.id; END;"
    // The low lines by product, for their count, their products and the lists of them.
    "CREATE INDEX IF NOT EXISTS idx_stock_items_low ON stock_items (product_id, id) WHERE low_stock = 1;";

// A batch of many product writes runs inside one transaction: the two triggers dropped, the rows written,
// the verdict of the stock lines of the batch's products (a JSON array of ids bound as ?1) worked out once by
// kStockLinesLowOfProducts, and the triggers made again by kProductWriteTriggers. Row by row, the triggers
// would run a statement for every product and make SQLite keep a journal of each row's pages.
inline constexpr const char* kProductWriteTriggersDrop =
    "DROP TRIGGER IF EXISTS products_low_stock_after_insert; DROP TRIGGER IF EXISTS products_low_stock_after_update;";
inline constexpr const char* kProductWriteTriggers = TAVRIN_PRODUCT_WRITE_LOW_TRIGGERS;
inline constexpr const char* kStockLinesLowOfProducts =
    TAVRIN_STOCK_LINE_LOW_SET "product_id IN (SELECT value FROM json_each(?1))";

#undef TAVRIN_PRODUCT_WRITE_LOW_TRIGGERS
#undef TAVRIN_STOCK_LINE_LOW_SET
#undef TAVRIN_STOCK_LINE_LOW_CHANGED
#undef TAVRIN_STOCK_LINE_LOW_VERDICT
#undef TAVRIN_STOCK_LINE_LOW_VERDICT_OF
