#pragma once
// The supplier bills service: the deliveries that still have value to bill, the server's prepared draft of
// a bill for one of them, and the creation of a bill with an optional scan of the paper bill. It keeps
// nothing on the device and needs the server ("/api/purchases/" is never answered from saved reads).
//
// Every call fails with an `ApiException` whose text is for the user: the server's own message when
// its answer carries one, else "The server could not do that (error <status>).", and for a request that got
// no answer the message of `handleError`.
//
// A bill carries the form's one key (`X-Idempotency-Key`, as JSON and as a multipart form alike). When an
// attempt's outcome is unknown (a time-out, a dropped connection, a 5xx), the next attempt under that key first looks
// the invoice number up among the supplier's bills, and answers the bill found instead of sending again.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/repositories/base_repository.hpp"

struct ApiCall;
class RequestBody;

class SupplierBillsRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The largest scan of a bill that is sent: 10 MB.
  static constexpr std::uintmax_t kMaxScanBytes = 10 * 1024 * 1024;
  static constexpr const char* kScanTooLarge = "That file is over 10 MB.";
  static constexpr const char* kScanUnreadable = "The attached file could not be read.";
  static constexpr const char* kNotAnInvoice = "The server's answer was not a supplier invoice.";
  static constexpr const char* kNotABalance = "The server's answer was not a receipt balance.";

  async::Task<std::vector<BillableDelivery>> getBillable();
  async::Task<InvoiceDraft> getDraft(std::optional<std::int64_t> goodsReceiptId, Date invoiceDate,
                                     std::optional<std::int64_t> purchaseOrderId);
  // `fields` in the order they go; those holding null are left out. With `fileBytes` the bill goes as a
  // multipart form (every value as its text, the scan as "invoice_document"), else as JSON. An empty key:
  // one is made for this call alone.
  async::Task<SupplierInvoice> createInvoice(nlohmann::ordered_json fields, std::optional<std::string> fileBytes,
                                             std::optional<std::string> fileName, std::string idempotencyKey = {});

  // The server's copy of one bill (GET "/api/purchases/invoices/<id>/"), never a saved one.
  async::Task<SupplierInvoice> getInvoice(std::int64_t id);
  // The supplier's bill of that invoice number (and supplier), when the server holds one.
  async::Task<std::optional<SupplierInvoice>> findRecorded(nlohmann::ordered_json fields);

  // What is still to pay on a goods receipt that has no bill: GET receipt-balance with "receipt_id"; the
  // answer object (its "receipt_number", "supplier" and "balance"); a body that is no object fails.
  async::Task<nlohmann::json> getReceiptBalance(std::int64_t receiptId);

  // The size of a picked file, read on a worker; kScanTooLarge above kMaxScanBytes, kScanUnreadable when
  // it cannot be read.
  static async::Task<std::uintmax_t> scanSize(std::string path);
  // The file's bytes, read on a worker after its size was checked.
  static async::Task<std::string> readScan(std::string path);

 private:
  // The answer's body for a 2xx status; the failure text otherwise.
  async::Task<nlohmann::ordered_json> send(std::string method, std::string path, nlohmann::ordered_json bodyOrQuery,
                                           ApiCall call);
  async::Task<nlohmann::ordered_json> sendForm(std::string path, nlohmann::ordered_json fields, std::string bytes,
                                               std::string fileName, ApiCall call);
  // GET without a body, POST with one.
  async::Task<nlohmann::ordered_json> exchange(std::string path, RequestBody body, ApiCall call);
  // Keys whose last attempt may have reached the server.
  std::set<std::string> outcomeUnknown_;
  async::Lifetime lifetime_;
};
