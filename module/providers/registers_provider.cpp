/*
 * Keeps the registers state and runs the register operations of the repository against it. Most
 * operations pass their task to `run`, which awaits it, applies a small change to a copy of the
 * current state on success and puts the failure's text there otherwise. `runRegister` and
 * `runReply` are `run` with a fixed change: put the returned register into the list, or change
 * nothing. Create, update and delete also record their outcome in `lastWrite_`, beginning it
 * before the call and settling it after.
 */
#include "providers/registers_provider.hpp"

#include "async/log.hpp"
#include "providers/load_states.hpp"
#include "providers/tenant_read.hpp"
#include "data/services/failure_text.hpp"

// `constinit` makes the compiler reject any initializer that would run at start-up, so these
// providers can be used from other static initializers whatever the order of the files.
constinit const state::Provider<std::shared_ptr<POSSessionRepository>> posSessionRepositoryProvider{
    [](state::Ref&) { return std::make_shared<POSSessionRepository>(); }, {.name = "posSessionRepository"}};

constinit const state::StateNotifierProvider<RegistersNotifier> registersProvider{
    [](state::Ref& ref) {
      // Watching the epoch builds a new notifier when it changes, so the registers of one business
      // do not stay in the state of the next. The repository is merely read and causes no rebuild.
      ref.watch(tenantEpochProvider);
      return std::make_shared<RegistersNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "registers"}};

constinit const state::FutureProviderFamily<std::optional<Register>, std::int64_t> cachedRegisterProvider{
    TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::getCachedRegister, "register pos_session">{},
    {.name = "cachedRegister", .autoDispose = true}};

constinit const state::FutureProviderFamily<POSSession, std::int64_t> sessionByIdProvider{
    TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::getSession,
                 "pos_session order payment cash_movement">{},
    {.name = "sessionById", .autoDispose = true}};

using Id = std::int64_t;

// Replaces the register with the same id in place, or puts an unknown one at the front. With ids 3
// and 5 listed, a value with id 5 keeps the order 3, 5, while id 7 gives 7, 3, 5. An entry without
// an id matches nothing, so two registers without ids are not taken for the same one.
std::vector<Register> RegistersNotifier::_upsertRegister(std::vector<Register> registers, const Register& value) {
  for (auto& entry : registers) {
    if (entry.id && entry.id == value.id) {
      entry = value;
      return registers;
    }
  }
  registers.insert(registers.begin(), value);
  return registers;
}

// Gives the result, or none after a failure, whose text is then in `error` and whose exception is
// in `*failure` when the caller passed a pointer. That pointer is written after a suspension, so
// its target must live until the task ends. What does not derive from `std::exception` passes
// through to the caller.
template <typename T, typename Apply>
async::Task<std::optional<T>> RegistersNotifier::run(async::Task<T> operation, Apply onSuccess, std::exception_ptr* failure) {
  auto self = shared_from_this();  // the holder stays readable after disposal
  try {
    T result = co_await std::move(operation);
    if (mounted()) {
      // The state is copied after the await, not before, so that changes made by other operations
      // meanwhile are kept.
      RegistersState next = state();
      onSuccess(next, result);
      next.error.reset();
      setState(std::move(next));
    }
    // Returned even when the notifier was disposed during the call: the operation succeeded, there
    // is just no state left to update.
    co_return result;
  } catch (const std::exception& error) {
    if (failure) *failure = std::current_exception();
    if (mounted()) {
      RegistersState next = state();
      next.error = failureText(error);
      setState(std::move(next));
    }
  }
  co_return std::nullopt;
}

// For answers that do not touch the list. A success still goes through `run` and so clears an
// earlier error.
template <typename T>
async::Task<std::optional<T>> RegistersNotifier::runReply(async::Task<T> operation, std::exception_ptr* failure) {
  auto nothing = [](RegistersState&, const T&) {};
  co_return co_await run(std::move(operation), nothing, failure);
}

async::Task<std::optional<Register>> RegistersNotifier::runRegister(async::Task<Register> operation,
                                                                    std::exception_ptr* failure) {
  auto upsert = [](RegistersState& next, const Register& value) {
    next.registers = _upsertRegister(std::move(next.registers), value);
  };
  co_return co_await run(std::move(operation), upsert, failure);
}

async::Task<std::optional<RegisterMraEisActivationResult>> RegistersNotifier::activateRegisterMraEisTerminal(
    Id registerId, std::string activationCode, nlohmann::json environment, std::string terminalLabel, std::exception_ptr* failure) {
  // The activation answer carries the register within it: the list takes that part, and the caller
  // gets the whole answer.
  auto upsert = [](RegistersState& next, const RegisterMraEisActivationResult& result) {
    next.registers = _upsertRegister(std::move(next.registers), result.register_);
  };
  co_return co_await run(repository_->activateRegisterMraEisTerminal(registerId, std::move(activationCode),
                                                                     std::move(environment), std::move(terminalLabel)),
                         upsert, failure);
}

async::Task<std::optional<Register>> RegistersNotifier::disconnectRegisterMraEisTerminal(Id registerId,
                                                                                        bool clearCredentials, std::exception_ptr* failure) {
  co_return co_await runRegister(repository_->disconnectRegisterMraEisTerminal(registerId, clearCredentials), failure);
}

async::Task<std::optional<Register>> RegistersNotifier::refreshRegisterMraEisToken(Id registerId, std::exception_ptr* failure) {
  co_return co_await runRegister(repository_->refreshRegisterMraEisToken(registerId), failure);
}

async::Task<std::optional<Register>> RegistersNotifier::syncRegisterMraEisConfig(Id registerId, std::exception_ptr* failure) {
  co_return co_await runRegister(repository_->syncRegisterMraEisConfig(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::pingRegisterMraEis(Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->pingRegisterMraEis(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::checkRegisterMraEisBlockStatus(Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->getRegisterMraEisBlockStatus(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::checkRegisterMraEisUnblockStatus(Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->getRegisterMraEisUnblockStatus(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::getRegisterMraEisLastOfflineTransaction(
    Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->getRegisterMraEisLastOfflineTransaction(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::getRegisterMraEisLastOnlineTransaction(
    Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->getRegisterMraEisLastOnlineTransaction(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::getRegisterMraEisVoidReceipts(Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->getRegisterMraEisVoidReceipts(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::cancelRegisterMraEisReceipt(
    Id registerId, std::string receiptNumber, std::string reason, std::string supportingDocuments, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->cancelRegisterMraEisReceipt(registerId, std::move(receiptNumber),
                                                                       std::move(reason), std::move(supportingDocuments)), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::downloadRegisterMraEisProducts(Id registerId, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->downloadRegisterMraEisProducts(registerId), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::validateRegisterMraEisVat5(
    Id registerId, std::string projectNumber, std::string certificateNumber, double quantity, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->validateRegisterMraEisVat5(registerId, std::move(projectNumber),
                                                                      std::move(certificateNumber), quantity), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::validateRegisterMraEisAuthorizationCode(
    Id registerId, std::string code, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->validateRegisterMraEisAuthorizationCode(registerId, std::move(code)), failure);
}

async::Task<std::optional<RegistersNotifier::Reply>> RegistersNotifier::checkRegisterMraEisTinAuthorizationRequirement(
    Id registerId, std::string tin, std::exception_ptr* failure) {
  co_return co_await runReply(repository_->checkRegisterMraEisTinAuthorizationRequirement(registerId, std::move(tin)), failure);
}

// While a load is running, a further call returns at once unless `refresh` is set. A quiet load
// does not announce itself in `isLoading`, so it does not hold back a later call either.
async::Task<void> RegistersNotifier::loadRegisters(std::optional<bool> active, bool refresh, bool quiet) {
  auto self = shared_from_this();
  if (!mounted() || (state().isLoading && !refresh)) co_return;
  if (!quiet) setState(loadingState(state()));
  try {
    auto registers = co_await repository_->getRegisters(active);
    // The notifier can be disposed during the await, after which its state must not be set.
    if (!mounted()) co_return;
    RegistersState next = state();
    next.registers = std::move(registers);
    next.isLoading = false;
    next.error.reset();
    setState(std::move(next));
  } catch (const std::exception& error) {
    if (!mounted()) co_return;
    // Starts from the current state, so the registers loaded earlier stay listed beside the error.
    RegistersState next = state();
    next.isLoading = false;
    next.error = failureText(error);
    setState(std::move(next));
  }
}

void RegistersNotifier::selectRegister(Register value) {
  if (!mounted()) return;
  RegistersState next = state();
  next.selectedRegister = std::move(value);
  setState(std::move(next));
}

async::Task<std::optional<Register>> RegistersNotifier::createRegister(nlohmann::json data, std::string key,
                                                                       std::exception_ptr* failure) {
  auto prepend = [](RegistersState& next, const Register& value) { next.registers.insert(next.registers.begin(), value); };
  // Begun before the repository is called, so that the outcome recorded next belongs to this
  // write.
  lastWrite_.begin();
  // A local holder, because `lastWrite_` needs the failure even when the caller passed no pointer.
  std::exception_ptr failed;
  const auto created = co_await run(repository_->createRegister(std::move(data), std::move(key)), prepend, &failed);
  settleWrite(failed, failure);
  co_return created;
}

async::Task<std::optional<Register>> RegistersNotifier::updateRegister(Id registerId, nlohmann::json data, std::string key,
                                                                       std::exception_ptr* failure) {
  lastWrite_.begin();
  std::exception_ptr failed;
  const auto updated = co_await runRegister(repository_->updateRegister(registerId, std::move(data), std::move(key)), &failed);
  settleWrite(failed, failure);
  co_return updated;
}

// Does nothing after a success. It does not ask for `mounted()`, so a failure is recorded in
// `lastWrite_` and handed to the caller even when the state can no longer be set.
void RegistersNotifier::settleWrite(const std::exception_ptr& failed, std::exception_ptr* failure) {
  if (!failed) return;
  lastWrite_.fail(failed, failureText(failed));
  if (failure) *failure = failed;
}

// Has three outcomes: an answer of true drops the register from the list and gives true; an answer
// of false keeps it, sets `kRemoveFailed` and gives false; an exception gives false with its own
// text as the error. A caller that must tell the last two apart looks at `*failure`, which an
// answer of false leaves untouched.
async::Task<bool> RegistersNotifier::deleteRegister(Id registerId, std::exception_ptr* failure) {
  auto drop = [registerId](RegistersState& next, const bool& removed) {
    if (removed) std::erase_if(next.registers, [registerId](const Register& r) { return r.id == registerId; });
  };
  lastWrite_.begin();
  std::exception_ptr failed;
  const auto removed = co_await run(repository_->deleteRegister(registerId), drop, &failed);
  settleWrite(failed, failure);
  // No exception exists for an answer of false, hence the null pointer beside the text.
  if (removed && !*removed) lastWrite_.fail(nullptr, kRemoveFailed);
  // Has to follow `run`, which treats an answer of false as a success and clears `error`.
  if (removed && !*removed && mounted()) {
    RegistersState next = state();
    next.error = kRemoveFailed;
    setState(std::move(next));
  }
  co_return removed.value_or(false);
}

async::Task<std::optional<Register>> RegistersNotifier::loadRegisterDetails(Id registerId) {
  // Sets the list entry and the selection from one answer, in a single state change, so listeners
  // do not see one without the other.
  auto upsertAndSelect = [](RegistersState& next, const Register& value) {
    next.registers = _upsertRegister(std::move(next.registers), value);
    next.selectedRegister = value;
  };
  co_return co_await run(repository_->getRegister(registerId), upsertAndSelect);
}
