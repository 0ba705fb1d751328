// The catalogue mirror of the local database service: products, categories, units and customers turned
// into rows when they are cached, and rows back into their JSON forms when the application works from the
// cache.
#include "data/local/catalogue/local_catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/customer_dao.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/models/catalogue/catalogue_lookup_rows.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// The wall clock's instant cut to the resolution the database stores. The insert methods take it
// once before their loops, so that a whole batch carries one stamp.
sql::DateTime syncedNow() { return std::chrono::time_point_cast<sql::DateTime::duration>(wallClockNow()); }

// The local ISO 8601 text of a stored time, or null.
json syncedText(const std::optional<sql::DateTime>& at) {
  if (!at) return nullptr;
  return formatLocalDateTime(std::chrono::time_point_cast<Timestamp::duration>(*at));
}

// The stored stamp, or the present instant for a row without one, so that forms rebuilt from
// columns alone carry a time and not null.
Timestamp syncedOrNow(const std::optional<sql::DateTime>& at) {
  return at ? std::chrono::time_point_cast<Timestamp::duration>(*at) : wallClockNow();
}

// A full form worth reading: a non-empty text other than "{}" that decodes to an object.
std::optional<json> fullForm(const std::string& text) {
  if (text.empty() || text == "{}") return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object.
  // Broken text and well-formed arrays or numbers therefore leave through the same test below.
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// An empty column becomes an explicit JSON null, so the key is there either way.
template <class T>
json optionalJson(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// A column of the product's row beside the product's member that reads it when the column is written over
// the full form: written into the form, or set on a product read from the form as that member's reader
// would read the column's value.
template <typename Column, typename Member>
struct ProductColumn {
  const char* key;
  Column ProductsTableData::*column;
  Member Product::*member;

  void writeInto(json& map, const ProductsTableData& row) const { map[key] = row.*column; }
  void setOn(Product& product, const ProductsTableData& row) const {
    // Decided at compile time from the column's type: the finite check is compiled for double
    // columns alone, and the other types take the plain assignment.
    if constexpr (std::is_same_v<Column, double>) {
      // A number that is not finite reads as 0.
      product.*member = std::isfinite(row.*column) ? row.*column : 0.0;
    } else {
      product.*member = row.*column;
    }
  }
};

// The columns each read by their own member alone.
const auto kColumnsOfMembers = std::tuple{
    ProductColumn{"id", &ProductsTableData::id, &Product::id},
    ProductColumn{"name", &ProductsTableData::name, &Product::name},
    ProductColumn{"sku", &ProductsTableData::sku, &Product::sku},
    ProductColumn{"barcode", &ProductsTableData::barcode, &Product::barcode},
    ProductColumn{"cost_price", &ProductsTableData::costPrice, &Product::costPrice},
    ProductColumn{"selling_price", &ProductsTableData::sellingPrice, &Product::sellingPrice},
    ProductColumn{"stock_quantity", &ProductsTableData::stockQuantity, &Product::stockQuantity},
    ProductColumn{"low_stock_threshold", &ProductsTableData::lowStockThreshold, &Product::lowStockThreshold},
    ProductColumn{"reorder_point", &ProductsTableData::reorderPoint, &Product::reorderPoint},
    ProductColumn{"is_active", &ProductsTableData::isActive, &Product::isActive},
    ProductColumn{"is_featured", &ProductsTableData::isFeatured, &Product::isFeatured},
    ProductColumn{"has_variants", &ProductsTableData::hasVariants, &Product::hasVariants},
    ProductColumn{"track_inventory", &ProductsTableData::trackInventory, &Product::trackInventory},
    ProductColumn{"allow_backorder", &ProductsTableData::allowBackorder, &Product::allowBackorder},
};

// The columns read together with other keys of the form (the category's object, the image's address).
const auto kColumnsWithOtherKeys = std::tuple{
    writtenField("category_id", &ProductsTableData::categoryId),
    writtenField("category_name", &ProductsTableData::categoryName),
    writtenField("image", &ProductsTableData::image),
};

// The columns written over the product's full form (`map`): a column always wins over the same key of the
// full form, also when it is null.
void writeColumnsInto(json& map, const ProductsTableData& row) {
  // The fold makes one call per entry of the tuple, in order. A column added to kColumnsOfMembers
  // is thereby written here and set in productOfStoredForm without a change to either.
  std::apply([&](const auto&... column) { (column.writeInto(map, row), ...); }, kColumnsOfMembers);
  writeFieldsInto(map, row, kColumnsWithOtherKeys);
}

// `withTimes`: the time stamps as the row's local text; without, null (read as now).
json productRowToMap(const ProductsTableData& row, json map, bool withTimes = true) {
  writeColumnsInto(map, row);
  // The row's sync instant serves for both time keys and replaces what the full form held under
  // them, so a server time kept in the form does not come through.
  json synced = withTimes ? syncedText(row.lastSyncedAt) : json(nullptr);
  map["created_at"] = synced;
  // The move has to follow the copy into created_at; the other way round created_at would get a
  // moved-from value.
  map["updated_at"] = std::move(synced);
  return map;
}

// The map for a single row. An unreadable full form starts from an empty object, so the result
// then holds only the columns and the two stamps. Unlike rowToProduct, this adds no defaults.
json productRowToMap(const ProductsTableData& row) { return productRowToMap(row, fullForm(row.dataJson).value_or(json::object())); }

// Passes a missing row on as nullopt, so that the lookups by id and by barcode can answer "not
// found" without a branch of their own.
std::optional<json> mapOfRow(const std::optional<ProductsTableData>& row) {
  if (!row) return std::nullopt;
  return productRowToMap(*row);
}

// A product rebuilt from its row's stored full form with the columns written over it (`withTimes` as for
// productRowToMap).
json productOfFullForm(const ProductsTableData& row, json full, bool withTimes = true) {
  json product = productRowToMap(row, std::move(full), withTimes);
  // productRow removes this key before storing. Erasing it again makes the result free of variants
  // whatever the stored text holds.
  product.erase("variants");
  return product;
}

// The product `productOfFullForm(row, full, false)` reads as, without writing most columns into the form:
// the form is read with its own values under the keys of `kColumnsOfMembers`, which the columns then
// replace. A form whose own value under such a key cannot be read (a text id, say) is read again with the
// columns written over it.
Product productOfStoredForm(const ProductsTableData& row, json full) {
  // These columns must be in the form before fromJson runs: they are read together with other
  // keys, so setting a member afterwards would not give the same product.
  writeFieldsInto(full, row, kColumnsWithOtherKeys);
  // The stamps are dropped rather than parsed, because productOfRow sets both afterwards from the
  // row's instant when there is one.
  full.erase("created_at");
  full.erase("updated_at");
  full.erase("variants");
  try {
    // `full` is read without being moved, because the second reading below needs it if this one
    // throws.
    Product product = Product::fromJson(full);
    std::apply([&](const auto&... column) { (column.setOn(product, row), ...); }, kColumnsOfMembers);
    return product;
  } catch (const JsonReadError&) {
  }
  // Reached only after a JsonReadError. The columns now replace the form's values under their
  // keys, so a bad value there no longer matters. A bad value under a key without a column makes
  // this second read throw too, and that error goes to the caller.
  return Product::fromJson(productOfFullForm(row, std::move(full), false));
}

// A product rebuilt from its columns alone, with the defaults of a product the device knows nothing more
// about (its stored full form cannot be read).
json productOfColumns(const ProductsTableData& row) {
  // One text serves both stamps, so they are equal even when the present instant stands in for a
  // missing one.
  const std::string at = formatLocalDateTime(syncedOrNow(row.lastSyncedAt));
  // Keys without a column get fixed values. Collections start as empty arrays or objects rather
  // than null, so that a reader meets the kind of value it expects, while the category is null.
  return json{
      {"id", row.id},
      {"name", row.name},
      {"sku", row.sku},
      {"barcode", row.barcode},
      {"cost_price", row.costPrice},
      {"selling_price", row.sellingPrice},
      {"stock_quantity", row.stockQuantity},
      {"low_stock_threshold", row.lowStockThreshold},
      {"reorder_point", row.reorderPoint},
      {"is_active", row.isActive},
      {"is_featured", row.isFeatured},
      {"has_variants", row.hasVariants},
      {"track_inventory", row.trackInventory},
      {"allow_backorder", row.allowBackorder},
      {"image", optionalJson(row.image)},
      {"created_at", at},
      {"updated_at", at},
      {"slug", ""},
      {"hs_code", ""},
      {"description", ""},
      {"short_description", ""},
      {"location", ""},
      {"barcodes", json::array()},
      {"tags", json::array()},
      {"gallery_images", json::array()},
      {"free_with", json::array()},
      {"free_with_names", json::object()},
      {"pack_sizes", json::array()},
      {"tax_rate", 0},
      {"is_taxable", false},
      {"is_sellable", true},
      {"is_raw_material", false},
      {"show_online", true},
      {"online_availability", "stock"},
      {"category", nullptr},
  };
}

// A product rebuilt from its row: the stored full form under the columns, or the columns alone.
json rowToProduct(const ProductsTableData& row) {
  // An empty text, "{}", malformed text and JSON that is not an object all lead to the
  // columns-only form below. That form carries every default, whereas a readable full form gets
  // none added.
  if (auto full = fullForm(row.dataJson)) return productOfFullForm(row, std::move(*full));
  return productOfColumns(row);
}

// The row of `product`, whose variants are moved out of it into their own column.
std::optional<ProductsTableCompanion> productRow(json& product, sql::DateTime now) {
  const JsonFields fields(product);
  const auto id = LocalDbService::toInt(fields.value("id"));
  // A product without a usable id has no key to be stored under. insertProductModels leaves it out
  // and stores the rest of the batch.
  if (!id) return std::nullopt;
  const json& category = fields.value("category");
  // The `category` member is tried first, and `category_id` serves only when toInt gets no number
  // from it.
  std::optional<std::int64_t> categoryId = LocalDbService::toInt(category);
  if (!categoryId) categoryId = LocalDbService::toInt(fields.value("category_id"));
  std::optional<std::string> categoryName;
  // The nested object's name wins over the flat key. An object without a name falls through to
  // `category_name`, and with neither the name stays null.
  if (category.is_object() && category.contains("name")) categoryName = LocalDbService::toText(category["name"]);
  else if (fields.find("category_name")) categoryName = LocalDbService::toText(fields.value("category_name"));
  // Stays null when the product has no image key, which keeps "no image given" apart from an empty
  // text.
  std::optional<std::string> image;
  if (fields.find("image")) image = LocalDbService::toText(fields.value("image"));
  const json& tags = fields.value("tags");
  const json& variants = fields.value("variants");
  // The variants are turned into text here because they are erased from `product` further down.
  // Anything other than an array is stored as "[]", so both columns always hold an array.
  std::string variantsJson = (variants.is_array() ? variants : json::array()).dump();
  std::string tagsJson = (tags.is_array() ? tags : json::array()).dump();
  // A category name is stored only beside a category id: a product that gives a name but no id
  // gets null in both columns. is_active and track_inventory pass true as their fallback, so a
  // product that leaves them out counts as active and tracked.
  auto row = ProductsTableCompanion{
      .id = *id,
      .name = LocalDbService::toText(fields.value("name")),
      .sku = LocalDbService::toText(fields.value("sku")),
      .barcode = LocalDbService::toText(fields.value("barcode")),
      .categoryId = categoryId,
      .categoryName = categoryId ? categoryName : std::nullopt,
      .costPrice = LocalDbService::toDouble(fields.value("cost_price")),
      .sellingPrice = LocalDbService::toDouble(fields.value("selling_price")),
      .stockQuantity = LocalDbService::toDouble(fields.value("stock_quantity")),
      // A product that names no threshold keeps the record's defaults, not 0.
      .lowStockThreshold = fields.find("low_stock_threshold") ? LocalDbService::toDouble(fields.value("low_stock_threshold")) : 10.0,
      .reorderPoint = fields.find("reorder_point") ? LocalDbService::toDouble(fields.value("reorder_point")) : 5.0,
      .isActive = LocalDbService::toBool(fields.value("is_active"), true),
      .isFeatured = LocalDbService::toBool(fields.value("is_featured")),
      .hasVariants = LocalDbService::toBool(fields.value("has_variants")),
      .trackInventory = LocalDbService::toBool(fields.value("track_inventory"), true),
      .allowBackorder = LocalDbService::toBool(fields.value("allow_backorder")),
      .image = image,
      .tagsJson = std::move(tagsJson),
      .variantsJson = std::move(variantsJson),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
  // The full form carries no variants: they live in their own column.
  if (product.is_object()) product.erase("variants");
  // The form is dumped after the erase, which is why dataJson is set here and not in the
  // initialiser above. Dumped earlier, the text would hold the variants a second time.
  row.dataJson = product.dump();
  return row;
}

// Every row read by `read`.
template <class Row, class Read>
auto readAll(const std::vector<Row>& rows, Read read) {
  // rows.front() stands inside decltype and is never evaluated, so an empty vector is allowed and
  // gives an empty result.
  std::vector<decltype(read(rows.front()))> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(read(row));
  return records;
}

// Lays the category's columns over its stored form, so id, name, parent and active flag come from
// the row even where the form differs. An unreadable form leaves only the keys set here. Both time
// keys take the sync instant, or null for a row without one.
json categoryRowToMap(const CategoriesTableData& row) {
  json map = fullForm(row.dataJson).value_or(json::object());
  map["id"] = row.id;
  map["name"] = row.name;
  map["parent_id"] = optionalJson(row.parentId);
  map["is_active"] = row.isActive;
  json synced = syncedText(row.lastSyncedAt);
  map["created_at"] = synced;
  map["updated_at"] = std::move(synced);
  return map;
}

// The words of a full name, split at runs of white space.
std::vector<std::string> nameWords(const std::string& fullName) {
  // Extraction with >> skips leading white space and stops at the next run of it: "  A   B C "
  // gives "A", "B" and "C", and a blank text gives no words.
  std::istringstream in(fullName);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Turns a customer into its row. The parts of `full_name` are worked out first, as fallbacks for
// `first_name` and `last_name`.
CustomersTableCompanion customerRow(const json& customer, sql::DateTime now) {
  const JsonFields fields(customer);
  const auto id = LocalDbService::toInt(fields.value("id"));
  // productRow answers nullopt in this case; here the exception leaves insertCustomers before the
  // database is leased, so no customer of the batch is stored.
  if (!id) throw std::invalid_argument("Customer cache row is missing an id");
  const auto words = nameWords(trimText(LocalDbService::toText(fields.value("full_name"))));
  std::string first = words.empty() ? std::string() : words.front();
  std::string rest;
  // Joins the words after the first with single spaces. For "A B C" the first pass adds "B"
  // without a space and the second adds " C", so `first` is "A" and `rest` is "B C". A single word
  // leaves `rest` empty.
  for (std::size_t i = 1; i < words.size(); ++i) rest += (i > 1 ? " " : "") + words[i];
  // Counts that toInt cannot read become 0. The whole customer also goes into data_json, which
  // rowToCustomer prefers to the columns.
  return CustomersTableCompanion{
      .id = *id,
      .firstName = LocalDbService::toText(fields.value("first_name"), first),
      .lastName = LocalDbService::toText(fields.value("last_name"), rest),
      .email = LocalDbService::toText(fields.value("email")),
      .phone = LocalDbService::toText(fields.value("phone")),
      .customerType = LocalDbService::toText(fields.value("customer_type"), "regular"),
      .loyaltyPoints = LocalDbService::toInt(fields.value("loyalty_points")).value_or(0),
      .totalSpent = LocalDbService::toDouble(fields.value("total_spent")),
      .totalOrders = LocalDbService::toInt(fields.value("total_orders")).value_or(0),
      .isActive = LocalDbService::toBool(fields.value("is_active"), true),
      .dataJson = customer.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// The stored full form alone when it can be read; otherwise the columns with the defaults of a customer
// the device knows nothing more about.
json rowToCustomer(const CustomersTableData& row) {
  // The columns are not consulted here. Code that changes a customer's column must rewrite
  // data_json too, or the change does not show; customerRow keeps the two in step by filling both
  // from one object.
  if (auto full = fullForm(row.dataJson)) return *full;
  static const std::set<std::string> kTypes{"regular", "vip", "wholesale", "corporate", "employee"};
  // The type is compared in lower case, so "VIP" is accepted as "vip", and a type outside the set
  // is given out as "regular".
  const std::string type = lowerText(row.customerType);
  const std::string at = formatLocalDateTime(syncedOrNow(row.lastSyncedAt));
  // Consents and the blacklist flag start false, and collections start empty rather than null,
  // since the row says nothing about them.
  return json{
      {"id", row.id},
      {"first_name", row.firstName},
      {"last_name", row.lastName},
      {"email", row.email},
      {"phone", row.phone},
      {"customer_type", kTypes.contains(type) ? type : "regular"},
      {"loyalty_points", row.loyaltyPoints},
      {"total_spent", row.totalSpent},
      {"total_orders", row.totalOrders},
      {"is_active", row.isActive},
      {"created_at", at},
      {"updated_at", at},
      {"has_user_account", false},
      {"middle_name", ""},
      {"preferred_name", ""},
      {"gender", "prefer_not_to_say"},
      {"marital_status", "single"},
      {"loyalty_tier", "Bronze"},
      {"total_visits", 0},
      {"preferred_communication", json::array()},
      {"tags", json::array()},
      {"preferred_language", "en"},
      {"preferred_currency", "MWK"},
      {"marketing_opt_in", false},
      {"sms_opt_in", false},
      {"email_opt_in", false},
      {"custom_fields", json::object()},
      {"is_blacklisted", false},
      {"addresses", json::array()},
      {"contacts", json::array()},
      {"customer_notes", json::array()},
      {"interactions", json::array()},
      {"loyalty_transactions", json::array()},
  };
}

// A key that holds null counts as absent. The test with contains must come first, because
// operator[] on a const json object is undefined for a missing key.
bool present(const json& map, const char* key) { return map.contains(key) && !map[key].is_null(); }

// Merges the stored form with the columns for a customer list, where rowToCustomer would return
// one or the other.
json customerListRow(const CustomersTableData& row) {
  // Here the full form wins over the columns: they fill only what it lacks.
  json map = LocalDbService::safeJsonMap(row.dataJson);
  // Three sources in order: the form's own flag unless null, then whether `primary_insurer_id`
  // holds a value, then whether `primary_insurer` does. The id decides as soon as its key exists:
  // a null id beside a filled `primary_insurer` gives false.
  const json hasInsurance = present(map, "has_insurance") ? map["has_insurance"]
                            : map.contains("primary_insurer_id") ? json(!map["primary_insurer_id"].is_null())
                                                                 : json(present(map, "primary_insurer"));
  const json hasUserAccount = present(map, "has_user_account") ? map["has_user_account"] : json(present(map, "user"));
  // A missing creation time is given as null, so the key can be relied on. The sync instant is not
  // put in its place, although it does fill `updated_at` below.
  if (!map.contains("created_at")) map["created_at"] = nullptr;
  // Tests for the key and not for a value, so a null in the form is kept: {"email": null} stays
  // null even when the email column holds a text.
  auto fill = [&map](const char* key, json value) {
    if (!map.contains(key)) map[key] = std::move(value);
  };
  fill("first_name", row.firstName);
  fill("last_name", row.lastName);
  // Trimmed because either name may be empty: "A" with an empty last name would otherwise end in a
  // space.
  fill("full_name", trimText(row.firstName + " " + row.lastName));
  fill("email", row.email);
  fill("phone", row.phone);
  fill("customer_type", row.customerType);
  fill("loyalty_points", row.loyaltyPoints);
  fill("total_spent", row.totalSpent);
  fill("total_orders", row.totalOrders);
  fill("is_active", row.isActive);
  fill("updated_at", syncedText(row.lastSyncedAt));
  // These three are assigned outright. The id column wins over the form's id, and the two flags
  // were already worked out from the form, so a null flag there is replaced by true or false.
  map["id"] = row.id;
  map["has_insurance"] = hasInsurance;
  map["has_user_account"] = hasUserAccount;
  return map;
}

// The select of a text search's rows, narrowed in SQL where the stored text allows it; every row for a blank
// text.
sql::Select<ProductsTableData> productRowsSelect(const std::string& text, std::optional<std::int64_t> categoryId) {
  // The full form is stored as JSON text, where quotes, backslashes and control characters stand escaped:
  // such a search cannot be narrowed there.
  const bool escaped = std::any_of(text.begin(), text.end(),
                                   [](char ch) { return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20; });
  // A blank text, or one like `5" pipe` with its quote, selects the category's products without
  // narrowing, so the rows can include products that do not match. The cast to unsigned char above
  // matters where char is signed: the bytes of non-ASCII letters would otherwise be negative and
  // count as control characters.
  if (trimText(text).empty() || escaped) return ProductDao::productsSelect(false, categoryId);
  return ProductDao::productsContainingSelect(text, categoryId);
}

// Collects the whole selection in memory; readProductRowsContaining hands out the same selection
// in runs.
std::vector<ProductsTableData> productRowsContaining(sql::Connection& c, const std::string& text,
                                                     std::optional<std::int64_t> categoryId) {
  return productRowsSelect(text, categoryId).get(c);
}

}  // namespace

async::Task<void> LocalCatalogue::insertProductModels(std::vector<json> products, bool listedByDownload) {
  const sql::DateTime now = syncedNow();
  std::vector<ProductsTableCompanion> rows;
  rows.reserve(products.size());
  // The loop variable is not const, because productRow takes the variants out of the product while
  // it builds the row.
  for (auto& product : products) {
    if (auto row = productRow(product, now)) rows.push_back(std::move(*row));
  }
  // The ids are noted before the write is awaited, so that a server read already under way can be
  // told to keep these rows. Products that the download itself listed need no note.
  if (!listedByDownload) {
    for (const auto& row : rows) productWrites_.note(row.id.value());
  }
  // Nothing usable to store ends the call before a database is leased.
  if (rows.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  // The closure borrows `rows`. They stay in the coroutine's frame, as does the lease, until the
  // co_await below has finished.
  auto work = [&rows](sql::Connection& c) { ProductDao::upsertProducts(c, rows); };
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getProductModels(bool activeOnly, std::optional<std::int64_t> categoryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The JSON is built inside the closure, so that parsing the stored forms happens on the
  // database's worker along with the query.
  auto work = [activeOnly, categoryId](sql::Connection& c) { return readAll(ProductDao::getProducts(c, activeOnly, categoryId), rowToProduct); };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getLowStockProductModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) {
    const auto& products = sql::columnsOf<ProductsTable>();
    sql::Select<ProductsTableData> select;
    // With two arguments SQLite's MAX is the scalar function that gives the larger value. With a
    // threshold of 10 and a reorder point of 5, a quantity of 10 is listed and 11 is not. The test
    // uses the product's own quantity, not the low_stock column of its stock lines.
    select.where(products.isActive.equals(true) && products.trackInventory.equals(true) &&
                 sql::Condition{"stock_quantity <= MAX(low_stock_threshold, reorder_point)", {}});
    // The products with the least stock come first.
    select.orderBy({sql::OrderingTerm{"stock_quantity ASC"}});
    return readAll(select.get(c), rowToProduct);
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getPendingProducts() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) { return readAll(ProductDao::getPendingProducts(c), rowToProduct); };
  co_return co_await db->run(work);
}

// The answer may hold products without the text, because productRowsSelect does not narrow every
// search. A caller that needs exact matches has to test them.
async::Task<std::vector<json>> LocalCatalogue::getProductModelsContaining(std::string text,
                                                                        std::optional<std::int64_t> categoryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&text, categoryId](sql::Connection& c) { return readAll(productRowsContaining(c, text, categoryId), rowToProduct); };
  co_return co_await db->run(work);
}

// Gives the rows as stored, with their JSON unread, so a caller can convert just those it needs
// with productOfRow.
async::Task<std::vector<ProductsTableData>> LocalCatalogue::getProductRowsContaining(std::string text,
                                                                                  std::optional<std::int64_t> categoryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&text, categoryId](sql::Connection& c) { return productRowsContaining(c, text, categoryId); };
  co_return co_await db->run(work);
}

// Streams the selection in runs, so that not all rows are in memory at once, and answers the
// total. With 250 rows and a perRun of 100, takeRun gets 100, 100 and 50, and the answer is 250.
// takeRun is called from inside the database work, so the read waits while it runs, and state it
// shares with the caller's thread needs care.
async::Task<std::size_t> LocalCatalogue::readProductRowsContaining(std::string text, std::optional<std::int64_t> categoryId,
                                                                  std::size_t perRun, RowRunTaker takeRun) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&text, categoryId, perRun, &takeRun](sql::Connection& c) {
    std::size_t count = 0;
    std::vector<ProductsTableData> run;
    run.reserve(perRun);
    productRowsSelect(text, categoryId).forEach(c, [&](ProductsTableData row) {
      run.push_back(std::move(row));
      ++count;
      // The row is added before this test, so a perRun of 0 does not stall: each row is then
      // handed over as a run of one.
      if (run.size() < perRun) return;
      // exchange gives the filled vector away and leaves an empty one in its place. Its storage
      // goes too, hence the new reserve.
      takeRun(std::exchange(run, {}));
      run.reserve(perRun);
    });
    // The remainder that did not fill a run. Because of the test, takeRun never receives an empty
    // run, and it is not called at all when nothing matches.
    if (!run.empty()) takeRun(std::move(run));
    return count;
  };
  co_return co_await db->run(work);
}

async::Task<sql::WriteMark> LocalCatalogue::catalogueWriteMark() {
  const std::shared_ptr<AppDatabase> db = lease();
  // The mark is taken over both tables, so that it covers writes of stock lines as well as of
  // products.
  auto work = [](sql::Connection& c) { return sql::writeMark(c, {"products", "stock_items"}); };
  co_return co_await db->run(work);
}

async::Task<std::vector<ProductsTableData>> LocalCatalogue::getFirstProductRowsByName(std::int64_t count, bool activeOnly) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [count, activeOnly](sql::Connection& c) { return ProductDao::getFirstProductsByName(c, count, activeOnly); };
  co_return co_await db->run(work);
}

Product LocalCatalogue::productOfRow(const ProductsTableData& row) {
  std::optional<json> full = fullForm(row.dataJson);
  // Without a readable form the product goes through the JSON of its columns, where the stamps are
  // written as text and read back.
  if (!full) return Product::fromJson(productOfColumns(row));
  // The product `rowToProduct` reads back as, its time stamps taken from the row's instant instead of
  // written as local text and read back (three local-time conversions a product).
  Product product = productOfStoredForm(row, std::move(*full));
  // A row without a sync instant keeps the times fromJson gave it, since productOfStoredForm
  // removed the form's own stamps.
  if (row.lastSyncedAt) {
    product.createdAt = std::chrono::time_point_cast<Timestamp::duration>(*row.lastSyncedAt);
    product.updatedAt = product.createdAt;
  }
  return product;
}

async::Task<bool> LocalCatalogue::hasActiveProductModels() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  // leaseToRead may give no database. That counts as having no products instead of being an error.
  if (!db) co_return false;
  // nullopt sets no category, and true limits the question to active products.
  auto work = [](sql::Connection& c) { return ProductDao::hasProducts(c, std::nullopt, true); };
  co_return co_await db->run(work);
}

async::Task<bool> LocalCatalogue::hasProductModels(std::optional<std::int64_t> categoryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [categoryId](sql::Connection& c) { return ProductDao::hasProducts(c, categoryId); };
  co_return co_await db->run(work);
}

// Gives the columns over the stored form, not a completed product: when the form cannot be read,
// keys such as `slug` or `tax_rate` are missing here, while getProductModels fills them in.
async::Task<std::optional<json>> LocalCatalogue::getProduct(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { return mapOfRow(ProductDao::getById(c, id)); };
  co_return co_await db->run(work);
}

async::Task<std::optional<json>> LocalCatalogue::getProductByBarcode(std::string code) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The closure owns the code, unlike the text searches above, which borrow theirs from the
  // coroutine's frame.
  auto work = [code = std::move(code)](sql::Connection& c) { return mapOfRow(ProductDao::getByBarcode(c, code)); };
  co_return co_await db->run(work);
}

// Acts on the local row alone; no write for the server is queued here.
async::Task<void> LocalCatalogue::deleteProduct(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { ProductDao::deleteProduct(c, id); };
  co_await db->run(work);
}

async::Task<void> LocalCatalogue::insertCategoryModels(std::vector<json> categories) {
  const sql::DateTime now = syncedNow();
  std::vector<CategoriesTableCompanion> rows;
  for (const auto& category : categories) {
    auto row = categoryRow(category);
    // A category that cannot be made into a row is skipped, and the others are still stored.
    if (!row) continue;
    // categoryRow is not given the time, so the batch's stamp is set on the finished row.
    row->lastSyncedAt = std::optional<sql::DateTime>(now);
    rows.push_back(std::move(*row));
  }
  if (rows.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rows](sql::Connection& c) { ProductDao::upsertCategories(c, rows); };
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getCategoryModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) { return readAll(ProductDao::getCategories(c), categoryRowToMap); };
  co_return co_await db->run(work);
}

async::Task<void> LocalCatalogue::removeCategoryModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { ProductDao::deleteCategoryById(c, id); };
  co_await db->run(work);
}

async::Task<void> LocalCatalogue::insertUnitModels(std::vector<UnitOfMeasurement> units) {
  const sql::DateTime now = syncedNow();
  std::vector<UnitsTableCompanion> rows;
  for (const auto& unit : units) {
    // A missing id must be ruled out before it is read. Units with id 0 are left out as well,
    // since they would all land on the same key and overwrite one another.
    if (!unit.id || *unit.id == 0) continue;
    UnitsTableCompanion row = unitRow(unit);
    row.lastSyncedAt = std::optional<sql::DateTime>(now);
    rows.push_back(std::move(row));
  }
  if (rows.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rows](sql::Connection& c) { ProductDao::upsertUnits(c, rows); };
  co_await db->run(work);
}

async::Task<std::vector<UnitOfMeasurement>> LocalCatalogue::getUnits() {
  const std::shared_ptr<AppDatabase> db = lease();
  // Units come back as typed objects through unitOf, not as JSON like the other lists.
  auto work = [](sql::Connection& c) { return readAll(ProductDao::getUnits(c), unitOf); };
  co_return co_await db->run(work);
}

async::Task<void> LocalCatalogue::removeUnitModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { ProductDao::deleteUnitById(c, id); };
  co_await db->run(work);
}

async::Task<void> LocalCatalogue::insertCustomers(std::vector<json> customers) {
  const sql::DateTime now = syncedNow();
  // Every map is converted before anything is written: one without an id fails the whole call.
  std::vector<CustomersTableCompanion> rows;
  for (const auto& customer : customers) rows.push_back(customerRow(customer, now));
  // An empty list ends here without leasing a database.
  if (rows.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rows](sql::Connection& c) { CustomerDao::upsertCustomers(c, rows); };
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getCustomerModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) { return readAll(CustomerDao::getCustomers(c, true), rowToCustomer); };
  co_return co_await db->run(work);
}

async::Task<std::optional<json>> LocalCatalogue::getCustomerModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The return type is spelled out because the two returns have different types, nullopt and json,
  // from which the compiler could not deduce one.
  auto work = [id](sql::Connection& c) -> std::optional<json> {
    const auto row = CustomerDao::getById(c, id);
    if (!row) return std::nullopt;
    return rowToCustomer(*row);
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalCatalogue::deleteCustomer(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { CustomerDao::deleteById(c, id); };
  co_await db->run(work);
}

// Looks for an active customer only, so nullopt can also mean that the address belongs to an
// inactive one.
async::Task<std::optional<json>> LocalCatalogue::getActiveCustomerModelByEmail(std::string email) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&email](sql::Connection& c) -> std::optional<json> {
    const auto row = CustomerDao::getActiveByEmail(c, email);
    if (!row) return std::nullopt;
    return rowToCustomer(*row);
  };
  co_return co_await db->run(work);
}

async::Task<bool> LocalCatalogue::hasCustomers() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) { return CustomerDao::hasCustomers(c); };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalCatalogue::getCachedCustomerListRows(std::vector<std::string> words) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [words = std::move(words)](sql::Connection& c) {
    // Uses customerListRow, so each entry has its list keys filled from the columns even when the
    // stored form lacks them.
    return readAll(CustomerDao::getCustomersHolding(c, words), customerListRow);
  };
  co_return co_await db->run(work);
}
