#pragma once
// What happens to a request for quotation after it was made, online only: the business's actions on a
// request, supplier quotations, the comparison, the price sheets and the conversation; and, for a supplier
// signed in to the portal, the same request from the supplier's side ("/api/purchases/suppliers/me/").
// Nothing here is cached or queued.
//
// Every failed answer becomes one sentence for the screen (a conversion that needs products for some
// lines raises QuoteNeedsProductsException with it); a failure without an answer carries the HTTP client's
// message. Writes a user may retry after a time-out take the caller's key, one per user action, and send it
// as "X-Idempotency-Key", so a lost answer never records twice.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"

class RfqRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // A product to create for a quotation line that has none.
  struct NewProduct {
    std::string name;
    // As the user typed it; none when not given.
    std::optional<std::string> sellingPrice = std::nullopt;
  };

  // The business's side.
  // The server's requests of that title (GET "/api/purchases/rfqs/" with "search"), never saved ones: what
  // a create whose answer was lost is read back by.
  async::Task<std::vector<RequestForQuotation>> findRequestsTitled(std::string title);
  async::Task<RfqComparison> getComparison(std::int64_t rfqId);
  async::Task<SupplierQuotation> getQuotation(std::int64_t quotationId);
  async::Task<SupplierQuotation> recordQuotation(nlohmann::json body, std::string idempotencyKey);
  async::Task<void> selectQuotation(std::int64_t quotationId, std::string idempotencyKey);
  // With a key, it goes as "X-Idempotency-Key" (one per decision the user takes).
  async::Task<void> rejectQuotation(std::int64_t quotationId, std::optional<std::string> comment = std::nullopt,
                                    std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<SupplierQuotation> requestRevision(std::int64_t quotationId, std::string note,
                                                 std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteQuotation(std::int64_t quotationId, std::optional<std::string> idempotencyKey = std::nullopt);
  // The created purchase order's JSON form. Lines are keyed by quotation line id.
  async::Task<nlohmann::json> convertToPurchaseOrder(std::int64_t quotationId, Date expectedDelivery,
                                                     std::map<std::int64_t, std::int64_t> lineProducts,
                                                     std::map<std::int64_t, NewProduct> newProducts,
                                                     std::string idempotencyKey);
  // The server's message, else "Sent.".
  async::Task<std::string> resend(std::int64_t rfqId, std::vector<std::int64_t> supplierIds = {});
  async::Task<void> cancel(std::int64_t rfqId, std::string reason);
  async::Task<void> close(std::int64_t rfqId);
  // The server's message, else "Suppliers added.".
  async::Task<std::string> inviteSuppliers(std::int64_t rfqId, std::vector<std::int64_t> supplierIds);
  // The server's message, else "Deadline extended.".
  async::Task<std::string> extendDeadline(std::int64_t rfqId, Date dueDate);
  // The files' bytes.
  async::Task<std::string> comparisonWorkbook(std::int64_t rfqId);
  async::Task<std::string> quoteTemplate(std::int64_t rfqId, std::optional<std::int64_t> supplierId = std::nullopt);
  async::Task<ParsedQuoteSheet> parseQuoteSheet(std::int64_t rfqId, std::string bytes, std::string fileName);
  async::Task<std::vector<RfqMessage>> getMessages(std::int64_t rfqId);
  async::Task<RfqMessage> sendMessage(std::int64_t rfqId, std::string text, bool shareWithAll,
                                      std::optional<std::int64_t> supplierId, std::string idempotencyKey);

  // The signed-in supplier's side; a request is named by the invitation's `rfq`.
  // At most 20 pages of 100.
  async::Task<std::vector<SupplierQuotation>> getMyQuotations();
  async::Task<SupplierQuotation> getMyQuotation(std::int64_t quotationId);
  // Sends the body without "supplier_id" and "internal_notes".
  async::Task<SupplierQuotation> submitMyQuotation(nlohmann::json body, std::string idempotencyKey);
  // With a key, it goes as "X-Idempotency-Key" (one per action the supplier takes); so do acknowledge and
  // decline.
  async::Task<void> withdrawMyQuotation(std::int64_t quotationId, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<std::string> myQuotationPdf(std::int64_t quotationId);
  async::Task<SupplierRfqInvite> getMyRfq(std::int64_t rfqId);
  async::Task<SupplierRfqInvite> acknowledgeMyRfq(std::int64_t rfqId, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> declineMyRfq(std::int64_t rfqId, std::string reason, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<std::string> myRfqPdf(std::int64_t rfqId);
  async::Task<std::string> myQuoteTemplate(std::int64_t rfqId);
  async::Task<ParsedQuoteSheet> parseMyQuoteSheet(std::int64_t rfqId, std::string bytes, std::string fileName);
  async::Task<std::vector<RfqMessage>> getMyMessages(std::int64_t rfqId);
  async::Task<RfqMessage> sendMyMessage(std::int64_t rfqId, std::string text, std::string idempotencyKey);

  // The sentence for a failed answer's body (JSON, or the text of a failed download) and status.
  static std::string messageFrom(const nlohmann::ordered_json& body, int status);
  // A download's bytes when the answer is a file (status 200, more than 4 bytes, a PDF's "%PDF" or a zip
  // archive's "PK\x03\x04" first); else throws the failure sentence.
  static std::string fileOrFailure(int status, const nlohmann::ordered_json& body);

 private:
  struct Request {
    std::string method = "get";
    std::string path;
    std::optional<nlohmann::json> body = std::nullopt;
    nlohmann::json query = nullptr;
    std::optional<std::string> idempotencyKey = std::nullopt;
  };
  // One JSON request: the answer's object (a list answer as {"results": list}, an empty one as {}).
  async::Task<nlohmann::json> send(Request request);
  async::Task<std::string> file(std::string path, nlohmann::json query = nullptr);
  async::Task<ParsedQuoteSheet> parseSheet(std::string path, std::string bytes, std::string fileName);
  // The messages of `send`'s answer; one that holds no list of them fails the read (`requireHeldList`).
  static std::vector<RfqMessage> messages(const nlohmann::json& answer);
};
