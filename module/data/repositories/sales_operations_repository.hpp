#pragma once
// The sales documents that are not till sales: quotations (product offers among them), customer deposits,
// exchanges, lost sales and direct invoices. Lists are read page by page with an offline copy of each page;
// records made on this device that still wait in the sync queue head page 1 of their list. Creates and the
// quotation and exchange actions go to the server first and are queued when it is out of reach, each under
// one key from the first attempt to the last replay. Deposit money movements are online only.
//
//   auto rows = co_await repository.getCustomerDeposits(1, "ann", "active");
//   json saved = co_await repository.createCustomerDeposit(body);  // saved["pending_sync"] when queued

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"
#include "net/request.hpp"

struct BusinessScope;

class SalesOperationsRepository : public BaseRepository {
 public:
  using Rows = std::vector<nlohmann::json>;
  using HasMore = std::function<void(bool)>;

  static constexpr const char* kDepositBalancePath = "/api/orders/customer-deposits/balance/";
  static constexpr int kPageSize = 50;
  // Set true on a listed server record that has a write of its own (an action, a conversion, a completion)
  // waiting in the sync queue; keys beginning with "_" never leave the device.
  static constexpr const char* kWriteWaitsKey = "_write_waits";
  // The fixed sentences of the calls that fail before any request.
  static constexpr const char* kSyncFirst = "Sync this record before performing this action.";
  static constexpr const char* kQuotationNotOffline = "This quotation is not available offline.";
  static constexpr const char* kDepositNeedsInternet = "Connect to the internet to use a customer deposit.";
  static constexpr const char* kCorrectionNeedsInternet =
      "Correcting an invoice needs an internet connection. Connect and try again.";
  static constexpr const char* kCorrectionNotMade =
      "The connection dropped before the correction was saved. The invoice was not replaced: try again.";
  static constexpr const char* kCorrectionUnknown =
      "The connection dropped before the correction was confirmed, and the invoice could not be read. Check the "
      "invoice before trying again.";
  static constexpr const char* kImportNeedsInternet =
      "Importing past sales needs an internet connection. Connect and try again.";

  using BaseRepository::BaseRepository;

  // Lists: page `page` (50 rows), the waiting creates first on page 1; a server record with a write waiting
  // in the sync queue carries `kWriteWaitsKey`.
  async::Task<Rows> getQuotations(std::optional<std::int64_t> customerId = std::nullopt, HasMore onHasMore = {}, int page = 1,
                                  std::string search = {}, std::optional<std::string> status = std::nullopt);
  async::Task<Rows> getCustomerDeposits(int page = 1, std::optional<std::string> search = std::nullopt,
                                        std::optional<std::string> status = std::nullopt);
  async::Task<Rows> getExchanges(int page = 1, std::optional<std::string> search = std::nullopt,
                                 std::optional<std::string> status = std::nullopt);
  async::Task<Rows> getLostSales(int page = 1, std::optional<std::string> search = std::nullopt,
                                 std::optional<std::string> status = std::nullopt);

  // The lost-sale summary; out of reach, one made of the waiting lost sales.
  async::Task<nlohmann::json> getLostSalesSummary();
  // A quotation, kept for offline reading. A quotation made on this device (a negative id) is read from its
  // create waiting in the sync queue.
  async::Task<nlohmann::json> getQuotation(std::int64_t id);
  // Whether a conversion of the quotation waits in the sync queue (pending or being sent).
  async::Task<bool> hasPendingConversion(std::int64_t id);
  // Whether one of the quotation's actions (sent, accepted, rejected, cancelled) waits there.
  async::Task<bool> hasPendingAction(std::int64_t id);
  // The customer's unallocated deposit balance; 0 offline, for an answer that cannot be read, and on any
  // failure (the till then offers no deposit). Never fails.
  async::Task<double> getDepositBalance(std::int64_t customerId);
  // The "balance" of such an answer as a number or a decimal text; 0 otherwise.
  static double readBalance(const nlohmann::json& answer);
  // The customer's invoices with money due (one page of 100); online only.
  async::Task<Rows> getUnpaidInvoicesFor(std::int64_t customerId);

  // Creates: the server's record, or the record kept on the device with `pending_sync` when queued. The
  // form's `idempotencyKey` (none: one made for this call) goes with the attempt and stays for the replays, so
  // a form saved again after an unknown outcome sends the same create under the same key.
  async::Task<nlohmann::json> createQuotation(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> createCustomerDeposit(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> createExchange(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> createLostSale(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  // `idempotencyKey` (none: one made for this call) is sent with the attempt and kept for the replays.
  async::Task<nlohmann::json> createDirectInvoice(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  // A correcting invoice (the body names the invoice it `replaces_invoice`): online only, never queued, since
  // a replay could void an invoice a second time. Offline it fails with `kCorrectionNeedsInternet` before
  // anything is sent. When the answer is lost (a time-out, the line dropping), the invoice is read again:
  // replaced, the answer is {"id": the correcting invoice's id when the server names it, "confirmed_by_reread":
  // true}; not replaced, it fails with `kCorrectionNotMade`; unreadable, with `kCorrectionUnknown`.
  async::Task<nlohmann::json> correctDirectInvoice(std::int64_t invoiceId, nlohmann::json body, std::string idempotencyKey);

  // Actions on records the server holds (a record known only on this device fails with `kSyncFirst`).
  // A failure that is not queued is an `ApiException`, so that a caller can tell a refusal from a lost answer.
  // A conversion sent again after an unknown outcome passes the key of its first attempt.
  async::Task<nlohmann::json> convertQuotationToOrder(std::int64_t id, nlohmann::json body,
                                                      std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> convertQuotationToInvoice(std::int64_t id, nlohmann::json body,
                                                        std::optional<std::string> idempotencyKey = std::nullopt);
  // A decision on a quotation goes under the key its page holds for it, the same for every press until its
  // outcome is known, and is queued under that key when the device is offline.
  async::Task<nlohmann::json> cancelQuotation(std::int64_t id, std::string idempotencyKey);
  async::Task<nlohmann::json> rejectQuotation(std::int64_t id, std::string idempotencyKey, std::optional<std::string> reason = std::nullopt,
                                              std::optional<std::string> responseChannel = std::nullopt,
                                              std::optional<std::string> responseReference = std::nullopt);
  async::Task<nlohmann::json> acceptQuotation(std::int64_t id, std::string idempotencyKey,
                                              std::optional<std::string> responseChannel = std::nullopt,
                                              std::optional<std::string> responseReference = std::nullopt);
  async::Task<nlohmann::json> markQuotationSent(std::int64_t id, std::string idempotencyKey);
  async::Task<nlohmann::json> completeExchange(std::int64_t id, nlohmann::json body,
                                               std::optional<std::string> idempotencyKey = std::nullopt);

  // Online only, never queued: under the key its form holds (an empty key fails before anything is sent); a
  // failure whose outcome is unknown leaves the device online.
  async::Task<nlohmann::json> updateQuotation(std::int64_t id, nlohmann::json body, std::string idempotencyKey);
  async::Task<nlohmann::json> updateDirectInvoiceDraft(std::int64_t id, nlohmann::json body, std::string idempotencyKey);
  // The money calls of a deposit carry the caller's key, the same for every attempt of one action.
  async::Task<nlohmann::json> payInvoiceFromDeposit(std::int64_t invoiceId, double amount, std::string idempotencyKey);
  async::Task<nlohmann::json> refundDeposit(std::int64_t depositId, std::string paymentMethod, std::string reference,
                                            double amount, std::string idempotencyKey);
  async::Task<nlohmann::json> cancelDeposit(std::int64_t depositId, std::string idempotencyKey);
  // Past sales sent to the server's import (sale rows as the spreadsheet import builds them): a dry run
  // answers a `summary`, an import the `results` of each row. Online only, never queued: offline it fails
  // with `kImportNeedsInternet` before anything is sent.
  async::Task<nlohmann::json> importHistoricalSales(nlohmann::json rows, bool allowUnlistedProducts, bool dryRun = false,
                                                    std::optional<std::string> importBatch = std::nullopt,
                                                    std::optional<std::string> importFile = std::nullopt);

  // Shared readers, public for the screens and tests.
  // An object with string keys as it is; anything else an empty object.
  static nlohmann::json asMap(const nlohmann::json& value);
  // The rows of a list answer: its `results`, or the answer itself when it is a list. An answer that holds no
  // list fails (`answerRows`): it never reads as a page of none, nor replaces the page kept for offline use.
  static Rows extractRows(const nlohmann::json& answer);
  // Whether the path names a record that has only a local (negative) id.
  static bool targetsLocalRecord(const std::string& path);
  // Keeps the rows that are not pending, and the pending ones that match the status and the search over
  // `fields` (every value of the record when `fields` is empty).
  static Rows filterPending(Rows rows, const std::string& search, const std::optional<std::string>& status,
                            const std::vector<std::string>& fields = {});

 private:
  struct Queued {
    std::string entity;
    std::optional<std::string> prefix;
    std::optional<std::string> numberField;
  };
  static const Queued kQuotation, kDeposit, kExchange, kLostSale, kDirectInvoice, kConversion, kQuotationAction, kCompletion;

  async::Task<Rows> getPaged(std::string path, Queued kind, int page, nlohmann::json filters, HasMore onHasMore);
  // Whether a write of `kind` on the quotation waits in the sync queue.
  async::Task<bool> hasPendingWrite(std::int64_t id, const Queued& kind);
  async::Task<Rows> pendingCreates(Queued kind);
  // Marks the rows of the list at `path` whose record has a write waiting in the sync queue.
  async::Task<void> markWaitingWrites(const std::string& path, Rows& rows);
  async::Task<nlohmann::json> postOrQueue(std::string path, nlohmann::json body, Queued queued, bool requireServerRecord = false,
                                          std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> queue(const BusinessScope& scope, std::string key, std::int64_t localId, std::string path,
                                    nlohmann::json body, Queued queued);
  async::Task<nlohmann::json> postOnline(std::string path, nlohmann::json body, std::optional<std::string> idempotencyKey);
  // A form's write under its key, online only; the record it answers.
  async::Task<nlohmann::json> sendFormOnline(net::Method method, std::string path, nlohmann::json body, std::string idempotencyKey);
  void requireOnline() const;
};
