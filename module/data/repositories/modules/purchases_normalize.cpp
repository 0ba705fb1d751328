// Purchasing records made uniform before they are stored: an integer id, creation and update times,
// references to other records as plain ids, the lines of orders and receipts rewritten with numbers, and
// each kind's defaults (its number, title, status and totals), so that lists, record readers and local
// figures always find them.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/purchases_normalize.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using Keys = std::initializer_list<const char*>;

// The first id found under the keys: a nested object's "id", else the value itself.
std::optional<std::int64_t> idFrom(const json& record, Keys keys) {
  // The order of the keys decides: with {"supplier_id", "supplier"}, a row holding supplier_id 7
  // and supplier {"id": 9} gives 7. A value that yields no integer, such as null or an object
  // without a usable id, only moves the search on to the next key.
  for (const char* key : keys) {
    const json& value = jsonMember(record, key);
    if (value.is_object()) {
      if (auto id = PurchasesRepository::intOf(jsonMember(value, "id"))) return id;
    } else if (auto id = PurchasesRepository::intOf(value)) {
      return id;
    }
  }
  return std::nullopt;
}

// Writes the id found under the keys as `target`; leaves `target` as it was when there is none.
void copyId(json& record, Keys keys, const char* target) {
  // The target is also one of the keys searched, so a nested object is replaced by its id:
  // "supplier": {"id": 7, "name": "North"} becomes "supplier": 7. A separate "supplier_id" key
  // stays beside it.
  if (auto id = idFrom(record, keys)) record[target] = *id;
}

// Looks for the key, not for a value: a key that is there with null keeps its null.
void setDefault(json& record, const char* key, json value) {
  if (!record.contains(key)) record[key] = std::move(value);
}

// Missing, null, boolean and unreadable values come out as 0, so sums need no checks of their own.
// Where an absent amount must differ from a given 0, presentNotNull is asked first.
double number(const json& record, const char* key) { return PurchasesRepository::doubleOf(jsonMember(record, key)); }

bool presentNotNull(const json& record, const char* key) { return !jsonMember(record, key).is_null(); }

std::size_t objectCount(const json& value) { return PurchasesRepository::mapList(value).size(); }

json normalizedPoItems(const json& value) {
  json lines = json::array();
  // mapList hands out copies, so a line can be changed and moved into the result without touching
  // the value given. Elements that are not objects drop out here.
  for (json line : PurchasesRepository::mapList(value)) {
    copyId(line, {"product_id", "product"}, "product");
    copyId(line, {"variant_id", "variant"}, "variant");
    for (const char* key : {"quantity", "unit_cost", "discount_amount", "tax_amount", "quantity_received",
                            "quantity_backordered"}) {
      line[key] = number(line, key);
    }
    // A total that came with the line wins, even when it is 0. Otherwise quantity 3 at unit cost
    // 20 with discount 5 and tax 4 gives 3 * 20 - 5 + 4 = 59; discount and tax are amounts for the
    // whole line, not per piece.
    line["line_total"] = presentNotNull(line, "line_total") ? number(line, "line_total")
                                                            : number(line, "quantity") * number(line, "unit_cost") -
                                                                  number(line, "discount_amount") + number(line, "tax_amount");
    lines.push_back(std::move(line));
  }
  return lines;
}

json normalizedReceiptItems(const json& value) {
  json lines = json::array();
  for (json line : PurchasesRepository::mapList(value)) {
    copyId(line, {"product_id", "product"}, "product");
    copyId(line, {"variant_id", "variant"}, "variant");
    copyId(line, {"stock_location_id", "stock_location"}, "stock_location");
    const double received = number(line, "quantity_received");
    const double damaged = number(line, "quantity_damaged");
    // Goods sent back never enter the stock.
    const double rejected = number(line, "quantity_rejected");
    line["quantity_received"] = received;
    line["quantity_damaged"] = damaged;
    // An accepted quantity that was given stands, 0 included. Otherwise 10 received, 2 damaged and
    // 1 rejected leave 7, and the floor of 0 keeps 3 received with 5 damaged from becoming -2.
    // quantity_rejected itself is only read, not written back as a number.
    line["quantity_accepted"] =
        presentNotNull(line, "quantity_accepted") ? number(line, "quantity_accepted") : std::max(0.0, received - damaged - rejected);
    line["unit_cost"] = number(line, "unit_cost");
    for (const char* price : {"selling_price", "wholesale_price"}) {
      if (line.contains(price)) line[price] = number(line, price);
    }
    // Only a JSON true counts as yes. A 1 or the text "true" becomes false, and a line without the
    // key stays without it.
    if (line.contains("apply_price_update")) {
      const json& apply = line["apply_price_update"];
      line["apply_price_update"] = apply.is_boolean() && apply.get<bool>();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The defaults of one kind, in order (a later one may read an earlier one).
void addDefaults(std::string_view type, json& record, const std::string& now, Timestamp clock, std::int64_t n) {
  const std::string currency = PriceFormatter::currencyCode();
  // n is the record's id without its sign, so an order made here with id -1718 gets the number
  // "PO-OFF-1718".
  auto numbered = [n](const char* prefix) { return prefix + std::to_string(n); };
  // Reads the raw field at the moment it is called, so the status or priority default has to be
  // set before its display text; the other way round the text would come out empty.
  auto display = [&record](const char* key, const char* of) {
    setDefault(record, key, PurchasesRepository::titleCase(jsonMember(record, of)));
  };
  if (type == "supplier") {
    setDefault(record, "supplier_code", numbered("SUP-"));
    setDefault(record, "name", "Unnamed supplier");
    setDefault(record, "supplier_type", "local");
    setDefault(record, "status", "active");
    setDefault(record, "has_user_account", false);
    setDefault(record, "is_preferred", false);
    setDefault(record, "currency", currency);
    setDefault(record, "payment_terms", "net_30");
    for (const char* key : {"credit_limit", "outstanding_balance", "quality_rating"}) setDefault(record, key, 0);
  } else if (type == "supplier_product") {
    for (const char* key : {"supplier_name", "product_name", "product_sku"}) setDefault(record, key, "");
    setDefault(record, "cost_price", 0);
    // cost_price was defaulted just above, so a record with neither price gets 0 for both. A
    // cost_price sent as null stays null, and the check keeps that null from being copied into
    // this field.
    setDefault(record, "last_purchase_price", presentNotNull(record, "cost_price") ? record["cost_price"] : json(0));
    setDefault(record, "currency", currency);
    setDefault(record, "minimum_order_quantity", 1);
    setDefault(record, "lead_time_days", 7);
    setDefault(record, "is_preferred", false);
    setDefault(record, "is_active", true);
  } else if (type == "purchase_requisition") {
    setDefault(record, "requisition_number", numbered("REQ-OFF-"));
    setDefault(record, "title", numbered("Purchase requisition "));
    setDefault(record, "status", "draft");
    display("status_display", "status");
    setDefault(record, "priority", "normal");
    display("priority_display", "priority");
    setDefault(record, "estimated_total", PurchasesRepository::lineTotal(jsonMember(record, "items")));
    setDefault(record, "item_count", objectCount(jsonMember(record, "items")));
  } else if (type == "request_for_quotation") {
    setDefault(record, "rfq_number", numbered("RFQ-OFF-"));
    setDefault(record, "title", numbered("Request for quotation "));
    setDefault(record, "status", "draft");
    display("status_display", "status");
    const json& suppliers = jsonMember(record, "supplier_ids");
    setDefault(record, "supplier_count", suppliers.is_array() ? suppliers.size() : 0);
    setDefault(record, "quote_count", 0);
  } else if (type == "supplier_quotation") {
    setDefault(record, "quotation_number", numbered("QUO-OFF-"));
    setDefault(record, "supplier_name", "");
    setDefault(record, "status", "completed");
    display("status_display", "status");
    setDefault(record, "currency", currency);
    setDefault(record, "subtotal", PurchasesRepository::lineTotal(jsonMember(record, "lines")));
    for (const char* key : {"shipping_cost", "tax_amount", "discount_amount"}) setDefault(record, key, 0);
    setDefault(record, "total_amount", number(record, "subtotal"));
    setDefault(record, "line_count", objectCount(jsonMember(record, "lines")));
  } else if (type == "purchase_order") {
    const double lines = PurchasesRepository::lineTotal(jsonMember(record, "items"));
    const double shipping = number(record, "shipping_cost");
    const double tax = number(record, "tax_amount");
    const double discount = number(record, "discount_amount");
    setDefault(record, "po_number", numbered("PO-OFF-"));
    setDefault(record, "supplier_name", "");
    // No expected delivery date is made up: an order without one is never overdue.
    setDefault(record, "order_date", now);
    setDefault(record, "status", "draft");
    setDefault(record, "urgency", "normal");
    setDefault(record, "subtotal", lines);
    setDefault(record, "shipping_cost", shipping);
    setDefault(record, "tax_amount", tax);
    setDefault(record, "discount_amount", discount);
    setDefault(record, "discount_percent", 0);
    setDefault(record, "total_amount", lines + shipping + tax - discount);
  } else if (type == "goods_receipt") {
    setDefault(record, "receipt_number", numbered("GRN-OFF-"));
    setDefault(record, "receipt_date", now);
    setDefault(record, "status", "completed");
  } else if (type == "supplier_invoice") {
    // The subtotal and the total stand in for each other. With subtotal 100 and tax 20 but no
    // total, base is 100 and total 120; with only total_amount 120, both are 120. If 50 is paid of
    // the first, 70 is due and the status is "pending".
    const double base = number(record, presentNotNull(record, "subtotal") ? "subtotal" : "total_amount");
    const double tax = number(record, "tax_amount");
    const double total = presentNotNull(record, "total_amount") ? number(record, "total_amount") : base + tax;
    const double paid = number(record, "amount_paid");
    setDefault(record, "invoice_number", numbered("INV-OFF-"));
    setDefault(record, "invoice_date", now);
    // 2,592,000 seconds are 30 days of 86,400 seconds, counted from the clock given and not from
    // an invoice_date the record may already carry.
    setDefault(record, "due_date", formatLocalDateTime(clock + std::chrono::seconds(2'592'000)));
    setDefault(record, "status", paid >= total ? "paid" : "pending");
    setDefault(record, "subtotal", base);
    setDefault(record, "tax_amount", tax);
    setDefault(record, "total_amount", total);
    setDefault(record, "amount_paid", paid);
    // Floored at 0, so paying 150 on a total of 120 leaves nothing due rather than -30.
    setDefault(record, "amount_due", std::max(0.0, total - paid));
  } else if (type == "purchase_payment") {
    setDefault(record, "payment_number", numbered("PAY-OFF-"));
    setDefault(record, "payment_date", now);
    setDefault(record, "payment_method", "cash");
    setDefault(record, "amount", 0);
  }
}

}  // namespace

// Turned away before the reading helper sees them, so that a flag or a container cannot pass for
// an id.
std::optional<std::int64_t> PurchasesRepository::intOf(const json& value) {
  if (value.is_null() || value.is_boolean() || value.is_object() || value.is_array()) return std::nullopt;
  return json_value::integer(value);
}

double PurchasesRepository::doubleOf(const json& value) {
  if (value.is_boolean()) return 0;
  return json_value::number(value).value_or(0);
}

std::vector<json> PurchasesRepository::mapList(const json& value) {
  std::vector<json> objects;
  if (!value.is_array()) return objects;
  for (const auto& element : value) {
    if (element.is_object()) objects.push_back(element);
  }
  return objects;
}

double PurchasesRepository::lineTotal(const json& lines) {
  double sum = 0;
  if (!lines.is_array()) return sum;
  for (const auto& line : lines) {
    if (!line.is_object()) continue;
    // A total above 0 is taken as it is; one that is 0, missing or negative is worked out again
    // from the parts. A line with total 59 and one with only quantity 2, unit cost 10 and tax 1
    // sum to 59 + 21 = 80.
    const double total = number(line, "line_total");
    sum += total > 0 ? total
                     : number(line, "quantity") * number(line, "unit_cost") - number(line, "discount_amount") +
                           number(line, "tax_amount");
  }
  return sum;
}

std::string PurchasesRepository::titleCase(const json& value) {
  if (value.is_null()) return {};
  const std::string text = trimText(replaceAll(json_value::text(value).value_or(value.dump()), "_", " "));
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    // For the last word find gives npos, and the min turns that into the end of the text. Two
    // spaces in a row make an empty word, which is skipped: "partially__received" comes out as
    // "Partially Received".
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) {
      std::string word = text.substr(start, end - start);
      // Plain ASCII letters only, without the locale; a word starting with a multi-byte letter
      // keeps its bytes. The rest of the word stays in the case it had.
      if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out += (out.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  return out;
}

std::int64_t PurchasesRepository::temporaryId() {
  // Below the last one handed out, so that two records (or queue ids) made within one microsecond keep
  // apart.
  static std::int64_t last = 0;
  // Negative, so it cannot collide with a server id, which serverRecordAt requires to be positive.
  // `last` has no lock: the rows made uniform on the page worker carry a positive id and do not
  // get here.
  std::int64_t id = -std::chrono::duration_cast<std::chrono::microseconds>(wallClockNow().time_since_epoch()).count();
  // Ids must keep falling. With last at -1000, a clock that still gives -1000, or was set back and
  // gives -999, yields -1001.
  if (last != 0 && id >= last) id = last - 1;
  last = id;
  return id;
}

json PurchasesRepository::normalizeRecord(std::string_view type, json source) {
  return purchases_records::normalizedAt(type, std::move(source), wallClockNow());
}

json purchases_records::normalizedAt(std::string_view type, json source, Timestamp clock) {
  const std::string now = formatLocalDateTime(clock);
  // Taken over from the source; the keys read below are those the source had.
  json record = source.is_object() ? std::move(source) : json::object();
  // A temporary id is only made when there is none: a server row never takes one (nor touches its count).
  const std::optional<std::int64_t> given = PurchasesRepository::intOf(jsonMember(record, "id"));
  const std::int64_t id = given ? *given : PurchasesRepository::temporaryId();
  record["id"] = id;
  setDefault(record, "created_at", now);
  // A null updated_at is filled too, while created_at, through setDefault, is filled only when its
  // key is missing.
  if (!presentNotNull(record, "updated_at")) record["updated_at"] = now;

  if (type == "supplier_product") {
    copyId(record, {"supplier_id", "supplier"}, "supplier");
    copyId(record, {"product_id", "product"}, "product");
  } else if (type == "purchase_requisition") {
    copyId(record, {"warehouse_id", "warehouse"}, "warehouse");
  } else if (type == "supplier_quotation") {
    copyId(record, {"supplier_id", "supplier"}, "supplier");
  } else if (type == "purchase_order") {
    copyId(record, {"supplier_id", "supplier"}, "supplier");
    copyId(record, {"warehouse_id", "warehouse"}, "warehouse");
  } else if (type == "goods_receipt") {
    copyId(record, {"purchase_order_id", "purchase_order"}, "purchase_order");
    copyId(record, {"supplier_id", "supplier"}, "supplier");
    copyId(record, {"warehouse_id", "warehouse"}, "warehouse");
  } else if (type == "supplier_invoice") {
    copyId(record, {"purchase_order_id", "purchase_order"}, "purchase_order");
    copyId(record, {"supplier_id", "supplier"}, "supplier");
  } else if (type == "purchase_payment") {
    copyId(record, {"invoice_id", "invoice"}, "invoice");
    copyId(record, {"purchase_order_id", "purchase_order"}, "purchase_order");
    copyId(record, {"supplier_id", "supplier"}, "supplier");
  }

  // A record without lines stays without: the cache keeps the lines of its stored copy.
  if (type == "purchase_order" && record.contains("items")) record["items"] = normalizedPoItems(record["items"]);
  if (type == "goods_receipt" && record.contains("items")) record["items"] = normalizedReceiptItems(record["items"]);

  // Comes after the lines were rewritten, since an order's subtotal and total are summed from
  // them. The id goes in without its sign because it becomes part of the record's number.
  addDefaults(type, record, now, clock, std::llabs(id));
  return record;
}

std::optional<json> PurchasesRepository::serverRecord(std::string_view type, json row) {
  return purchases_records::serverRecordAt(type, std::move(row), wallClockNow());
}

std::optional<json> purchases_records::serverRecordAt(std::string_view type, json row, Timestamp clock) {
  const auto id = PurchasesRepository::intOf(jsonMember(row, "id"));
  // Without this check a row lacking an id would be given a temporary one by normalizedAt and pass
  // for a record made on this device, which is what a negative id stands for.
  if (!id || *id <= 0) {
    std::string keys;
    if (row.is_object()) {
      for (const auto& [key, value] : row.items()) keys += (keys.empty() ? "" : ", ") + key;
    }
    async::logWarning("A purchasing {} row without an id of its own was passed over (keys: [{}])", type, keys);
    return std::nullopt;
  }
  return normalizedAt(type, std::move(row), clock);
}
