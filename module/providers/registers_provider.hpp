#pragma once
// The registers of the business as the register screens show them: `RegistersState` held by
// `RegistersNotifier` (`registersProvider`, replaced on every business switch and sign-out): the list and
// its load, the selected register, the register's creation, change, removal and details, and the
// counterparts of the repository's fiscal-link operations. Each returns its result, or none (false) with
// the failure's message in `error`; none throws. A register operation puts the returned register in place of
// its namesake (or first in the list); every success clears `error`.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/last_write.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

struct RegistersState {
  std::vector<Register> registers;
  bool isLoading = false;
  std::optional<std::string> error;
  std::optional<Register> selectedRegister;
};

class RegistersNotifier : public SafeStateNotifier<RegistersState> {
 public:
  using Reply = POSSessionRepository::Reply;

  explicit RegistersNotifier(std::shared_ptr<POSSessionRepository> repository)
      : SafeStateNotifier(RegistersState{}), repository_(std::move(repository)) {}

  static constexpr const char* kRemoveFailed = "Failed to remove register from active use.";

  // Loads every register (only active or inactive ones when `active` is given). A non-quiet load sets
  // `isLoading` and is skipped while another runs unless `refresh`; a quiet one leaves the flag alone.
  async::Task<void> loadRegisters(std::optional<bool> active = std::nullopt, bool refresh = false, bool quiet = false);
  void selectRegister(Register value);
  // The create and the change go under the register form's `key`; a failure is given to `failure` too.
  async::Task<std::optional<Register>> createRegister(nlohmann::json data, std::string key,
                                                      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Register>> updateRegister(std::int64_t registerId, nlohmann::json data, std::string key,
                                                      std::exception_ptr* failure = nullptr);
  async::Task<bool> deleteRegister(std::int64_t registerId, std::exception_ptr* failure = nullptr);
  // The last create's, change's or removal's failure, which the list's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }
  async::Task<std::optional<Register>> loadRegisterDetails(std::int64_t registerId);

  // The fiscal link's operations; a failure is given to `failure` too, so that a page says its own.
  async::Task<std::optional<RegisterMraEisActivationResult>> activateRegisterMraEisTerminal(
      std::int64_t registerId, std::string activationCode, nlohmann::json environment, std::string terminalLabel,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Register>> disconnectRegisterMraEisTerminal(std::int64_t registerId, bool clearCredentials,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Register>> refreshRegisterMraEisToken(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Register>> syncRegisterMraEisConfig(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);

  async::Task<std::optional<Reply>> pingRegisterMraEis(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> checkRegisterMraEisBlockStatus(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> checkRegisterMraEisUnblockStatus(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> getRegisterMraEisLastOfflineTransaction(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> getRegisterMraEisLastOnlineTransaction(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> getRegisterMraEisVoidReceipts(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> cancelRegisterMraEisReceipt(std::int64_t registerId, std::string receiptNumber,
                                                                std::string reason, std::string supportingDocuments,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> downloadRegisterMraEisProducts(std::int64_t registerId,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> validateRegisterMraEisVat5(std::int64_t registerId, std::string projectNumber,
                                                               std::string certificateNumber, double quantity,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> validateRegisterMraEisAuthorizationCode(std::int64_t registerId, std::string code,
      std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Reply>> checkRegisterMraEisTinAuthorizationRequirement(std::int64_t registerId,
                                                                                  std::string tin,
      std::exception_ptr* failure = nullptr);

  // The list with `value` in place of the entry of the same identifier, or first when none has it.
  static std::vector<Register> _upsertRegister(std::vector<Register> registers, const Register& value);

 private:
  // Runs one operation: on success (while the holder is alive) applies `onSuccess` and clears `error`; on
  // failure stores the message in `error` (and the failure in `failure` when given) and gives none.
  template <typename T, typename Apply>
  async::Task<std::optional<T>> run(async::Task<T> operation, Apply onSuccess, std::exception_ptr* failure = nullptr);
  template <typename T>
  async::Task<std::optional<T>> runReply(async::Task<T> operation, std::exception_ptr* failure = nullptr);
  async::Task<std::optional<Register>> runRegister(async::Task<Register> operation, std::exception_ptr* failure = nullptr);
  // Keeps a write's failure (none after a success) in `lastWrite`, and gives it to `failure` when given.
  void settleWrite(const std::exception_ptr& failed, std::exception_ptr* failure);

  std::shared_ptr<POSSessionRepository> repository_;
  LastWrite lastWrite_;
};

// Defined in registers_provider.cpp, so that each file including this header carries no start-up code for them.
extern const state::Provider<std::shared_ptr<POSSessionRepository>> posSessionRepositoryProvider;

extern const state::StateNotifierProvider<RegistersNotifier> registersProvider;

// One register's local copy; reloads on change notices of registers and sessions.
extern const state::FutureProviderFamily<std::optional<Register>, std::int64_t> cachedRegisterProvider;

// One session as the server has it (the stored copy offline); reloads on change notices of sessions,
// sales, payments and drawer entries.
extern const state::FutureProviderFamily<POSSession, std::int64_t> sessionByIdProvider;
