#pragma once
// The registers of the business as the register screens show them: `RegistersState` held by
// `RegistersNotifier` (`registersProvider`, replaced on every business switch and sign-out). Here, the
// counterparts of the repository's fiscal-link operations: each returns its result, or none with the
// failure's message in `error`; none throws. A register operation puts the returned register in place of
// its namesake (or first in the list); every success clears `error`.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "providers/auth_provider.hpp"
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

  async::Task<std::optional<RegisterMraEisActivationResult>> activateRegisterMraEisTerminal(
      std::int64_t registerId, std::string activationCode, nlohmann::json environment, std::string terminalLabel);
  async::Task<std::optional<Register>> disconnectRegisterMraEisTerminal(std::int64_t registerId, bool clearCredentials);
  async::Task<std::optional<Register>> refreshRegisterMraEisToken(std::int64_t registerId);
  async::Task<std::optional<Register>> syncRegisterMraEisConfig(std::int64_t registerId);

  async::Task<std::optional<Reply>> pingRegisterMraEis(std::int64_t registerId);
  async::Task<std::optional<Reply>> checkRegisterMraEisBlockStatus(std::int64_t registerId);
  async::Task<std::optional<Reply>> checkRegisterMraEisUnblockStatus(std::int64_t registerId);
  async::Task<std::optional<Reply>> getRegisterMraEisLastOfflineTransaction(std::int64_t registerId);
  async::Task<std::optional<Reply>> getRegisterMraEisLastOnlineTransaction(std::int64_t registerId);
  async::Task<std::optional<Reply>> getRegisterMraEisVoidReceipts(std::int64_t registerId);
  async::Task<std::optional<Reply>> cancelRegisterMraEisReceipt(std::int64_t registerId, std::string receiptNumber,
                                                                std::string reason, std::string supportingDocuments);
  async::Task<std::optional<Reply>> downloadRegisterMraEisProducts(std::int64_t registerId);
  async::Task<std::optional<Reply>> validateRegisterMraEisVat5(std::int64_t registerId, std::string projectNumber,
                                                               std::string certificateNumber, double quantity);
  async::Task<std::optional<Reply>> validateRegisterMraEisAuthorizationCode(std::int64_t registerId, std::string code);
  async::Task<std::optional<Reply>> checkRegisterMraEisTinAuthorizationRequirement(std::int64_t registerId,
                                                                                  std::string tin);

  // The list with `value` in place of the entry of the same identifier, or first when none has it.
  static std::vector<Register> _upsertRegister(std::vector<Register> registers, const Register& value);

 private:
  // Runs one operation: on success (while the holder is alive) applies `onSuccess` and clears `error`; on
  // failure stores the message in `error` and gives none.
  template <typename T, typename Apply>
  async::Task<std::optional<T>> run(async::Task<T> operation, Apply onSuccess);
  template <typename T>
  async::Task<std::optional<T>> runReply(async::Task<T> operation);
  async::Task<std::optional<Register>> runRegister(async::Task<Register> operation);

  std::shared_ptr<POSSessionRepository> repository_;
};

inline const state::Provider posSessionRepositoryProvider{
    [](state::Ref&) { return std::make_shared<POSSessionRepository>(); }, {.name = "posSessionRepository"}};

inline const state::StateNotifierProvider registersProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<RegistersNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "registers"}};
