#pragma once
// The cash-session layer's repository: the reads of sessions (a register's current session, a cashier's,
// one session by id) from the server, stored locally, and from the local copy merged with the sales
// recorded on this device when the server is out of reach; the registers (the list, one register, its
// creation, change and removal) with the merge that keeps a register's known fiscal link; and the
// fiscal-link operations of one register (activation,
// pause and reset, token and configuration, and the authority's checks), run through the server's
// register endpoints, and the local block mark of a register whose fiscal sale the authority refused.
//
// Every operation ends a failure with one message text (`ApiException`): the server's or the HTTP
// client's message, the operation's own text for an answer of another status or kind, or
// "Invalid register response". Registers the server returns are stored in the local database of the
// business the call started in. Activating or disconnecting a terminal deletes the register's offline
// signing set-up, so a replaced or revoked set-up never signs again.

#include <functional>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos_session/cash_movement.hpp"
#include "data/models/pos_session/cash_reconciliation.hpp"
#include "data/models/pos_session/held_order.hpp"
#include "data/models/pos_session/pos_session.hpp"

struct BusinessScope;
#include "data/models/pos_session/register.hpp"
#include "data/models/pos_session/session_order.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"

// The outcome of an accepted activation request.
struct RegisterMraEisActivationResult {
  Register register_;
  int statusCode = 0;
  std::string message;  // the answer's message, else its error
  std::string title;
  std::string details;

  // The first of details, message and title that is not blank, else the register's last error.
  std::string displayMessage() const;
};

// The cashier's current-session endpoint is not available on this server.
class CurrentSessionLookupUnavailableException : public std::runtime_error {
 public:
  static constexpr const char* kMessage = "Current session lookup is not available on this server.";
  CurrentSessionLookupUnavailableException() : std::runtime_error(kMessage) {}
};

class POSSessionRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;
  using Reply = nlohmann::json;  // the server's object, unchanged

  static constexpr const char* kInvalidRegisterResponse = "Invalid register response";

  static constexpr std::chrono::seconds kSkipUnavailableEndpoint{1800};

  // Sessions. Refused answers are told apart by their HTTP status only.
  //
  // The register's current session: online from the server (stored locally; another cashier's session
  // with `mineOnly` raises `RegisterOccupiedException`); offline, or when no readable answer came, the
  // newest stored open or paused session of the register (and cashier), merged with local sales.
  async::Task<std::optional<POSSession>> getCurrentSession(std::int64_t registerId,
                                                           std::optional<std::int64_t> cashierId = std::nullopt,
                                                           bool mineOnly = false);
  // The cashier's current session on any register; raises `CurrentSessionLookupUnavailableException`
  // when the server lacks the endpoint (and for 30 minutes after).
  async::Task<std::optional<POSSession>> getCurrentUserSession(std::int64_t cashierId);
  // The stored active session (of the cashier when given, else the newest open one), merged; no request.
  async::Task<std::optional<POSSession>> getCachedCurrentUserSession(std::optional<std::int64_t> cashierId);
  // The session from the server (stored), or its stored copy when the server is out of reach.
  async::Task<POSSession> getSession(std::int64_t sessionId);
  // The session as the server has it now; a 404 marks the local copy closed and raises
  // `SessionGoneException`.
  async::Task<POSSession> refreshSessionFromServer(std::int64_t sessionId);
  // The session's figures computed from the orders and drawer movements stored on this device; the counted
  // orders are listed under "orders" only `withOrders`.
  async::Task<nlohmann::json> getLocalSessionSalesSummary(std::int64_t sessionId, bool withOrders = true);
  // Voids a session without orders; the voided session, stored.
  async::Task<POSSession> voidSession(std::int64_t sessionId);

  // Stores the session locally, retrying a busy database twice (120 and 240 ms); never fails.
  async::Task<void> _cacheSessionSafely(POSSession session);
  // Marks the register's stored active session closed; never fails.
  async::Task<void> _clearStaleActiveSessionCache(std::int64_t registerId);
  // An open or paused session with its figures raised to the local ones where those are larger.
  async::Task<POSSession> _withLocalSalesSummary(POSSession session);
  async::Task<std::optional<POSSession>> _withLocalSalesSummaryOrNull(std::optional<POSSession> session);
  static POSSession _mergeLocalSummary(const POSSession& session, const nlohmann::json& summary);
  static double _summaryDouble(const nlohmann::json& summary, std::initializer_list<const char*> keys);
  static std::int64_t _summaryInt(const nlohmann::json& summary, std::initializer_list<const char*> keys);
  // The HTTP status of a refused answer (outside 200 to 299), when the failure carries one.
  static std::optional<int> _refusedStatus(const std::exception_ptr& failure);
  static std::string _responseMessage(const nlohmann::json& body, const std::string& fallback);
  static std::string _cleanExternalMessage(const std::string& text);
  static void _markCurrentUserSessionEndpointUnavailable();
  static bool _shouldSkipCurrentUserSessionEndpoint();
  // Forgets the mark (tests, and a new process).
  static void resetCurrentUserSessionEndpointMark();

  // Registers. The list reads every page of the server's answer; offline, or when the server fails and
  // registers are stored, the stored (active) registers.
  async::Task<std::vector<Register>> getRegisters(std::optional<bool> isActive = std::nullopt,
                                                  std::int64_t pageSize = 20);
  async::Task<Register> getRegister(std::int64_t registerId);
  // The create and the change go under the register form's `key`; the delete and the register operations
  // that change the register go as shared decisions. Online only: an unknown outcome fails as unknown.
  async::Task<Register> createRegister(nlohmann::json data, std::string key);
  async::Task<Register> updateRegister(std::int64_t registerId, nlohmann::json data, std::string key);
  // True when the server removed (or deactivated) it; false for another success status.
  async::Task<bool> deleteRegister(std::int64_t registerId);
  // The answer's register after keeping the cached register's fiscal link where the answer lacks it.
  static Register _registerFromResponsePreservingCached(const nlohmann::json& body,
                                                        const std::optional<Register>& cached);
  static nlohmann::json _mergeRegisterJsonWithCachedFiscalState(const nlohmann::json& answer,
                                                                const std::optional<Register>& cached);
  static bool _hasUsefulValue(const nlohmann::json& value);
  static std::vector<Register> _filterRegisters(std::vector<Register> registers, std::optional<bool> isActive);

  // Register operations: the register the server answers with, stored locally before they return.
  async::Task<RegisterMraEisActivationResult> activateRegisterMraEisTerminal(std::int64_t registerId,
                                                                            std::string activationCode,
                                                                            nlohmann::json environment,
                                                                            std::string terminalLabel);
  async::Task<Register> disconnectRegisterMraEisTerminal(std::int64_t registerId, bool clearCredentials);
  async::Task<Register> refreshRegisterMraEisToken(std::int64_t registerId);
  async::Task<Register> syncRegisterMraEisConfig(std::int64_t registerId);

  // Reply operations: the server's object; the register in it is stored locally when it can be.
  async::Task<Reply> pingRegisterMraEis(std::int64_t registerId);
  async::Task<Reply> getRegisterMraEisBlockStatus(std::int64_t registerId);
  async::Task<Reply> getRegisterMraEisUnblockStatus(std::int64_t registerId);
  async::Task<Reply> getRegisterMraEisLastOfflineTransaction(std::int64_t registerId);
  async::Task<Reply> getRegisterMraEisLastOnlineTransaction(std::int64_t registerId);
  async::Task<Reply> getRegisterMraEisVoidReceipts(std::int64_t registerId);
  async::Task<Reply> cancelRegisterMraEisReceipt(std::int64_t registerId, std::string receiptNumber, std::string reason,
                                                 std::string supportingDocuments);
  async::Task<Reply> downloadRegisterMraEisProducts(std::int64_t registerId);
  async::Task<Reply> validateRegisterMraEisVat5(std::int64_t registerId, std::string projectNumber,
                                                std::string certificateNumber, double quantity);
  async::Task<Reply> validateRegisterMraEisAuthorizationCode(std::int64_t registerId, std::string code);
  async::Task<Reply> checkRegisterMraEisTinAuthorizationRequirement(std::int64_t registerId, std::string tin);

  // Marks the locally cached register blocked with the refusal text; a register already marked keeps
  // its first reason and time, and one not cached is left alone.
  async::Task<void> rememberMraBlock(std::int64_t registerId, std::string reason);

  // The register of the local database, or none.
  async::Task<std::optional<Register>> getCachedRegister(std::int64_t registerId);

  // The answer's `register`, `data` or `result` object, else the answer itself; an answer that is not an
  // object fails with "Invalid register response".
  static Register _registerFromResponse(const nlohmann::json& body);
  // The register a write's success `answer` sends back (`_registerFromResponse`). An answer that holds no
  // register with the server's id (the written register's, `registerId`, when there is one) tells nothing of
  // what the server did: the write may have been recorded (`AnsweredWithoutRecord`), so it is never shown or
  // stored as the register, and read in the write's check it keeps the key for the press again.
  static Register _writtenRegister(const ApiResponse& answer, std::optional<std::int64_t> registerId = std::nullopt);
  // The value of the key (else of the second key) as trimmed text when not blank, else "".
  static std::string _responseText(const nlohmann::json& map, const std::string& key,
                                   const std::optional<std::string>& secondKey = std::nullopt);

  // Opening and closing (pos_session_close.cpp).
  //
  // Continues the cashier's open session of the register when there is one (nothing is sent), else
  // opens one on the server (needs a connection); a 400 or 409 refusal gives the session another device
  // of the cashier opened meanwhile, when there is one.
  async::Task<POSSession> openSession(std::int64_t registerId, double openingCash, std::string notes,
                                      std::optional<std::int64_t> cashierId);
  // Sends the counted cash under the close form's `key`; the session the server answers with (closed, or
  // closing), stored.
  async::Task<POSSession> closeSession(std::string closingNotes, std::int64_t sessionId, double closingCash,
                                       std::string key);
  // The server's Z report of the session; offline the device's summary of the session when it holds an
  // order or a sales total.
  async::Task<nlohmann::ordered_json> generateZReport(std::int64_t sessionId);

  // Held carts (pos_session_held_orders.cpp). A cart parked while the server is out of reach is stored
  // under a temporary negative id and its creation queued under the key of the first attempt; the
  // queued creation names the temporary id, which the replay replaces by the server's.
  static constexpr const char* kHeldOrderEntityType = "held_order";
  static constexpr const char* kHeldOrdersPath = "/api/pos-sessions/held-orders/";
  async::Task<std::vector<HeldOrder>> getHeldOrders(std::optional<std::int64_t> sessionId = std::nullopt);
  // Parks a cart under `key`, the hold's own (the server's record, or the queued creation when offline).
  async::Task<HeldOrder> createHeldOrder(nlohmann::json cartData, std::string label, std::int64_t sessionId,
                                         double cartTotal, std::string key);
  async::Task<HeldOrder> resumeHeldOrder(std::int64_t heldOrderId);
  async::Task<void> abandonHeldOrder(std::int64_t heldOrderId);
  static nlohmann::json _unwrapHeldOrderPayload(const nlohmann::json& body);
  static std::vector<HeldOrder> _heldOrderListFromResponse(const nlohmann::json& body);
  static nlohmann::json _heldOrderObjectFromResponse(const nlohmann::json& body);

  // The dashboard and the reports (pos_session_reports.cpp). Failures are raised as one message text.
  //
  // The day's point-of-sale figures: GET "/api/pos-sessions/dashboard/", an object.
  async::Task<nlohmann::json> getPosDashboard();
  // The server's sales report of a period of whole local days: POST "/api/pos-sessions/reports/sales/".
  async::Task<nlohmann::json> getSalesReport(Date startDate, Date endDate);
  // One page of the session list, limited to the local days given; `hasMore` when the server says a
  // further page exists (its "next"), or, without that key, when the page came back full.
  struct SessionPage {
    std::vector<POSSession> sessions;
    bool hasMore = false;
  };
  async::Task<SessionPage> getSessionPage(std::optional<Date> startDate, std::optional<Date> endDate, int page = 1,
                                          int pageSize = 20);
  // Every session of a period, page after page of 300; past `kReportPageLimit` pages the walk stops and the
  // result is marked partial.
  static constexpr int kReportPageSize = 300;
  static constexpr int kReportPageLimit = 20;
  struct PeriodSessions {
    std::vector<POSSession> sessions;
    bool partial = false;
  };
  async::Task<PeriodSessions> getSessionsForPeriod(Date startDate, Date endDate);

  // Drawer movements (pos_session_drawer.cpp). A movement recorded while the server is out of reach is
  // stored under its client key ("cm_" and the microsecond clock) with status "queued", and its creation
  // queued under the same key in the same transaction; the online attempt carries that key too.
  static constexpr const char* kCashMovementEntityType = "cash_movement";
  static constexpr const char* kCashMovementsPath = "/api/pos-sessions/cash-movements/";
  static constexpr const char* kQueuedStatus = "queued";
  // Queued local movements first (oldest first), then every page of the server's; the stored ones when
  // the server fails and some are stored.
  async::Task<std::vector<CashMovement>> getCashMovements(std::int64_t sessionId);
  // Sent, or queued, under `clientKey` (a new `newCashMovementKey()` when empty).
  async::Task<CashMovement> createCashMovement(std::int64_t sessionId, std::string movementType, double amount,
                                               std::string reason,
                                               std::optional<std::int64_t> purchaseAdvanceId = std::nullopt,
                                               std::string clientKey = {});
  // "cm_" and the clock in microseconds since the epoch.
  static std::string newCashMovementKey();
  // One page (50) of the movements of every session; nothing stored, no offline copy.
  async::Task<CashMovementPage> getCashMovementHistory(int page);

  // Session history, orders of a session and the manager's close actions (pos_session_history.cpp).
  async::Task<std::vector<POSSession>> getSessions(std::optional<Date> startDate = std::nullopt,
                                                   std::optional<Date> endDate = std::nullopt, int page = 1,
                                                   int pageSize = 20);
  // The server's orders of the session with its record; offline the orders stored on this device.
  async::Task<SessionOrdersSnapshot> getSessionOrders(std::int64_t sessionId);
  // `closing_cash` when given, `reason` and `closing_notes` when not blank.
  async::Task<POSSession> forceCloseSession(std::optional<double> closingCash, std::string reason,
                                            std::int64_t sessionId, std::string closingNotes = {});
  // The session of the answer, stored; none when the answer carries no session object.
  async::Task<std::optional<POSSession>> approveClose(std::int64_t sessionId, std::string reason,
                                                      double countedCash, double expectedCash);
  async::Task<CashReconciliation> getReconciliation(std::int64_t sessionId);

 private:
  // Fills the receipt number of the server's orders from the device's copies of the same orders.
  async::Task<void> keepDeviceReceiptNumbers(std::vector<SessionOrder>& orders, std::int64_t sessionId);
  // POSTs the action of the session under `key`, else as a shared decision; the session of a 200 answer,
  // stored; else `failureText`. Online only: an unknown outcome fails as unknown.
  async::Task<POSSession> postSessionAction(std::int64_t sessionId, std::string action, nlohmann::json body,
                                            std::string failureText, std::optional<std::string> key = std::nullopt);
  struct Operation;
  // The cart parked under a temporary id and its queued creation, in one transaction of the scope's file.
  async::Task<HeldOrder> _createLocalHeldOrder(const BusinessScope& scope, nlohmann::json cartData, std::string label,
                                               std::int64_t sessionId, double cartTotal, std::string key);
  // Removes the still-waiting queued creation of a cart parked under a temporary id; whether one was.
  async::Task<bool> cancelQueuedHeldOrderCreate(std::int64_t temporaryId);
  // In one transaction of the scope's file: the cart's new status with, when given, the queued write that
  // tells the server; without one, only when the cart's queued creation still waited and is dropped, which
  // the result tells.
  // POSTs a step of a held cart (resume, abandon) to `path` as a shared decision; `key` is set to the key it
  // went under, which a step queued after the attempt failed keeps on its queue row.
  async::Task<ApiResponse> sendHeldOrderStep(const std::string& path, std::string& key);
  async::Task<bool> _changeHeldOrderLocally(const BusinessScope& scope, std::int64_t heldOrderId, std::string status,
                                            std::optional<nlohmann::json> queued);
  // POSTs the operation's body; one that changes the register as a shared decision, whose `check` reads
  // what its success must hold before the decision settles.
  async::Task<ApiResponse> postOperation(const Operation& operation, std::function<void(const ApiResponse&)> check = {});
  async::Task<Register> registerOperation(std::int64_t registerId, Operation operation, nlohmann::json* answer = nullptr,
                                          int* status = nullptr);
  async::Task<Reply> replyOperation(Operation operation, bool storesRegister);
  async::Task<void> insertRegisterModels(std::vector<Register> registers);
  [[noreturn]] void _handleMraEisError(std::exception_ptr failure) const;
  async::Task<std::optional<POSSession>> storedActiveSession(std::int64_t registerId,
                                                             std::optional<std::int64_t> cashierId);
  static std::optional<POSSession> sessionOf(const std::optional<nlohmann::json>& stored);
};
