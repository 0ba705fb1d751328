/*
 * Talks to the server's purchase endpoints about supplier bills and reads scan files from disk.
 * Requests pass through send or sendForm into exchange, which makes the call and turns a failed
 * one into an exception, so the public calls only shape the query and check the answer's form.
 * Creating a bill is the one step with memory: outcomeUnknown_ holds the keys of attempts whose
 * result is not known, and a retry under such a key first looks for the bill before posting again.
 * Scans are measured and read on a worker, with the size checked before the bytes are loaded.
 */
#include "data/repositories/modules/supplier_bills_repository.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "async/cancellation.hpp"
#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_status.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "net/multipart.hpp"

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr const char* kInvoices = "/api/purchases/invoices/";

// Lets error statuses through as ordinary answers, so that exchange can judge them and build its
// message from the answer's body.
ApiCall acceptingEveryStatus(const std::string& key = {}) {
  ApiCall call;
  call.options.acceptStatus = [](int) { return true; };
  if (!key.empty()) call.options.headers.set("X-Idempotency-Key", key);
  return call;
}

// Form fields are plain text: a string goes without JSON quotes, other values as their JSON text,
// so 12.5 becomes "12.5" and true becomes "true".
std::string billFieldText(const ordered_json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }



// Ignores case and outer spaces: " inv-7 " matches "INV-7".
bool sameNumber(const std::string& a, const std::string& b) { return lowerText(trimText(a)) == lowerText(trimText(b)); }

}  // namespace

// Only the exact method "post" sends a JSON body. With another method the object becomes the query
// of a GET, and a null adds no query.
async::Task<ordered_json> SupplierBillsRepository::send(std::string method, std::string path, ordered_json bodyOrQuery,
                                                        ApiCall call) {
  if (method == "post") co_return co_await exchange(std::move(path), json(bodyOrQuery), std::move(call));
  if (bodyOrQuery.is_object()) call.queryParameters = json(bodyOrQuery);
  co_return co_await exchange(std::move(path), RequestBody(), std::move(call));
}

async::Task<ordered_json> SupplierBillsRepository::sendForm(std::string path, ordered_json fields, std::string bytes,
                                                            std::string fileName, ApiCall call) {
  net::Multipart form;
  for (const auto& [key, value] : fields.items()) form.field(key, billFieldText(value));
  form.fileBytes("invoice_document", std::move(fileName), std::move(bytes));
  co_return co_await exchange(std::move(path), std::move(form), std::move(call));
}

// An empty body selects GET, so a POST without a body cannot be made through here.
async::Task<ordered_json> SupplierBillsRepository::exchange(std::string path, RequestBody body, ApiCall call) {
  ApiResponse answer;
  try {
    if (body.empty()) {
      answer = co_await apiService.get(path, std::move(call));
    } else {
      answer = co_await apiService.post(path, std::move(body), std::move(call));
    }
  } catch (const async::Cancelled&) {
    // Cancellation passes unchanged; the handler below would otherwise report it as a failed
    // request.
    throw;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // The kind of failure travels with the message, as createInvoice classifies the exception it
    // catches.
    throw ApiException(handleError(failure), requestFailureOf(failure));
  }
  if (isSuccessStatus(answer.status)) co_return answer.data;
  throw AnsweredFailure(supplier_bill::answerMessage(answer.data, answer.status), answer.status);
}

// An answer that is not an array gives an empty list, and rows that are not objects are skipped.
async::Task<std::vector<BillableDelivery>> SupplierBillsRepository::getBillable() {
  const ordered_json body = co_await send("get", kInvoices + std::string("billable/"), nullptr, acceptingEveryStatus());
  std::vector<BillableDelivery> deliveries;
  if (!body.is_array()) co_return deliveries;
  for (const auto& item : body) {
    if (item.is_object()) deliveries.push_back(BillableDelivery::fromJson(json(item)));
  }
  co_return deliveries;
}

async::Task<InvoiceDraft> SupplierBillsRepository::getDraft(std::optional<std::int64_t> goodsReceiptId, Date invoiceDate,
                                                            std::optional<std::int64_t> purchaseOrderId) {
  ordered_json query = ordered_json::object();
  if (purchaseOrderId) query["purchase_order"] = *purchaseOrderId;
  if (goodsReceiptId) query["goods_receipt"] = *goodsReceiptId;
  query["invoice_date"] = formatIsoDate(invoiceDate);
  const ordered_json body = co_await send("get", kInvoices + std::string("draft/"), std::move(query), acceptingEveryStatus());
  // An answer that is not an object is read as an empty draft instead of failing, unlike in
  // getInvoice.
  co_return InvoiceDraft::fromJson(body.is_object() ? json(body) : json::object());
}

// Looks through one page of up to 50 search hits for the bill's number and returns the first
// match, or nothing when the number is missing, empty or not a string.
async::Task<std::optional<SupplierInvoice>> SupplierBillsRepository::findRecorded(ordered_json fields) {
  const std::string number = jsonMember(fields, "invoice_number").is_string() ? fields["invoice_number"].get<std::string>() : "";
  // fields is a by-value parameter kept in the coroutine's frame, so it outlives the await below.
  const ordered_json& supplier = jsonMember(fields, "supplier");
  if (number.empty()) co_return std::nullopt;
  ordered_json query{{"search", number}, {"page", 1}, {"page_size", 50}};
  if (!supplier.is_null()) query["supplier"] = supplier;
  const ordered_json body = co_await send("get", kInvoices, std::move(query), acceptingEveryStatus());
  const json rows = listEntries(json(body));
  if (!rows.is_array()) co_return std::nullopt;
  for (const auto& row : rows) {
    // The search may return near matches, such as "INV-70" for "INV-7", so the number is compared
    // again here.
    if (!row.is_object() || !sameNumber(supplier_bill::text(jsonMember(row, "invoice_number")), number)) continue;
    const SupplierInvoice found = SupplierInvoice::fromJson(row);
    // A row without a supplier (0) still matches. With supplier 4 asked for, a row of supplier 9
    // is passed over.
    if (!supplier.is_null() && found.supplier != 0 && supplier_bill::wholeNumber(json(supplier)) != found.supplier) continue;
    co_return found;
  }
  co_return std::nullopt;
}

async::Task<SupplierInvoice> SupplierBillsRepository::createInvoice(ordered_json fields, std::optional<std::string> fileBytes,
                                                                    std::optional<std::string> fileName,
                                                                    std::string idempotencyKey) {
  // Taken before the first await: the repository may be destroyed while this coroutine is
  // suspended, and outcomeUnknown_ may be touched afterwards only while the token holds.
  const async::LifetimeToken alive = lifetime_.token();
  if (fileBytes && fileBytes->size() > kMaxScanBytes) throw ApiException(kScanTooLarge);
  // The bill form's key ("supplier-bill-" and 32 hexadecimal digits), kept for its retries.
  if (idempotencyKey.empty()) throw ApiException("A supplier bill is sent under its form's key.");
  const std::string key = idempotencyKey;
  ordered_json body = ordered_json::object();
  if (fields.is_object()) {
    for (const auto& [name, value] : fields.items()) {
      // Nulls are dropped, since a form would otherwise carry the text "null".
      if (!value.is_null()) body[name] = value;
    }
  }
  // The last attempt may have been recorded: the server's bill of that number is the answer.
  if (outcomeUnknown_.count(key)) {
    // If this lookup throws, nothing is posted and the key stays marked. If it finds no bill, the
    // post below goes out under the same key.
    std::optional<SupplierInvoice> recorded = co_await findRecorded(body);
    if (!alive) throw async::Cancelled();
    if (recorded) {
      outcomeUnknown_.erase(key);
      SyncService::instance().notifyDataChanged("supplier_invoice");
      co_return std::move(*recorded);
    }
  }
  ordered_json answer;
  try {
    if (fileBytes) {
      answer = co_await sendForm(kInvoices, body, std::move(*fileBytes), fileName.value_or("invoice"), acceptingEveryStatus(key));
    } else {
      answer = co_await send("post", kInvoices, body, acceptingEveryStatus(key));
    }
  } catch (...) {
    // Only an unknown outcome marks the key; a definite refusal adds no mark, so the next attempt
    // posts directly.
    if (alive && writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown) outcomeUnknown_.insert(key);
    throw;
  }
  // What is owed to the supplier changed, or may have.
  SyncService::instance().notifyDataChanged("supplier_invoice");
  SupplierInvoice made = SupplierInvoice::fromJson(answer.is_object() ? json(answer) : json::object());
  if (!made.id || *made.id <= 0) {
    // A success that is not the bill (no object, or one without the server's id) does not say what was
    // recorded: the key is kept, and the next press reads the bill back by its number before it sends.
    if (alive) outcomeUnknown_.insert(key);
    // exchange returns the body without its status, so 200 stands in for whichever success was
    // received.
    throw AnsweredWithoutRecord(200);
  }
  if (alive) outcomeUnknown_.erase(key);
  co_return made;
}

async::Task<SupplierInvoice> SupplierBillsRepository::getInvoice(std::int64_t id) {
  const ordered_json body = co_await send("get", kInvoices + std::to_string(id) + "/", nullptr, acceptingEveryStatus());
  // This is a std::runtime_error, while a refused request arrives as the exception thrown by
  // exchange.
  if (!body.is_object()) throw std::runtime_error(kNotAnInvoice);
  co_return SupplierInvoice::fromJson(json(body));
}

async::Task<json> SupplierBillsRepository::getReceiptBalance(std::int64_t receiptId) {
  ordered_json query{{"receipt_id", receiptId}};
  const ordered_json body = co_await send("get", "/api/purchases/payments/receipt-balance/", std::move(query), acceptingEveryStatus());
  if (!body.is_object()) throw std::runtime_error(kNotABalance);
  co_return json(body);
}

async::Task<std::uintmax_t> SupplierBillsRepository::scanSize(std::string path) {
  auto worker = std::make_shared<async::Worker>("bill scan");
  auto measure = [path]() -> std::uintmax_t {
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing a
    // filesystem exception.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw ApiException(kScanUnreadable);
    return size;
  };
  const std::uintmax_t size = co_await worker->run(measure);
  // A file of exactly kMaxScanBytes passes.
  if (size > kMaxScanBytes) throw ApiException(kScanTooLarge);
  co_return size;
}

async::Task<std::string> SupplierBillsRepository::readScan(std::string path) {
  // Refuses an oversized file before its bytes are held in memory.
  co_await scanSize(path);
  auto worker = std::make_shared<async::Worker>("bill scan");
  auto read = [path]() -> std::string {
    // Binary mode keeps the bytes exact; text mode on Windows would alter line endings and damage
    // the scan.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ApiException(kScanUnreadable);
    std::ostringstream out;
    // An empty file sets the fail state on out, not the bad state on in, so it yields an empty
    // string rather than an error.
    out << in.rdbuf();
    if (in.bad()) throw ApiException(kScanUnreadable);
    return out.str();
  };
  co_return co_await worker->run(read);
}
