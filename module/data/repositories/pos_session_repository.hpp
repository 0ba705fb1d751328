#pragma once
// The cash-session layer's repository: here, the fiscal-link operations of one register (activation,
// pause and reset, token and configuration, and the authority's checks), run through the server's
// register endpoints, and the local block mark of a register whose fiscal sale the authority refused.
//
// Every operation ends a failure with one message text (`ApiException`): the server's or the HTTP
// client's message, the operation's own text for an answer of another status or kind, or
// "Invalid register response". Registers the server returns are stored in the local database of the
// business the call started in. Activating or disconnecting a terminal deletes the register's offline
// signing set-up, so a replaced or revoked set-up never signs again.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/repositories/base_repository.hpp"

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

class POSSessionRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;
  using Reply = nlohmann::json;  // the server's object, unchanged

  static constexpr const char* kInvalidRegisterResponse = "Invalid register response";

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
  // The value of the key (else of the second key) as trimmed text when not blank, else "".
  static std::string _responseText(const nlohmann::json& map, const std::string& key,
                                   const std::optional<std::string>& secondKey = std::nullopt);

 private:
  struct Operation;
  async::Task<Register> registerOperation(Operation operation, nlohmann::json* answer = nullptr,
                                          int* status = nullptr);
  async::Task<Reply> replyOperation(Operation operation, bool storesRegister);
  async::Task<void> insertRegisterModels(std::vector<Register> registers);
  [[noreturn]] void _handleMraEisError(std::exception_ptr failure) const;
};
