#pragma once
// One create of a page under its own idempotency key, held by the page (`WriteKey`): a retry of the
// same content goes under the first attempt's key, so a server that committed an attempt whose answer was
// lost answers that record instead of making a second one. After an attempt whose outcome is not known,
// other content is not sent: the caller tells the user to look at the reloaded list first. The key is let go
// (the next save of other content is a write of its own) only once the user was told so and a read came back
// since the outcome became unknown: a reload that failed (offline, a 5xx) leaves it held.
//
//   const KeyedCreate create = keyedCreate(key_, body);
//   if (!create.key) { ... "may have been recorded" ...; co_return; }
//   ... send with *create.key ...; if (alive) settleCreate(key_, failure);

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/read_backs.hpp"
#include "data/services/write_outcome.hpp"

struct KeyedCreate {
  std::optional<std::string> key;  // none: an earlier attempt's outcome is unknown; nothing is sent
};

inline KeyedCreate keyedCreate(WriteKey& keys, const nlohmann::json& content) {
  const WriteKey::Attempt attempt = keys.attempt(content);
  if (!attempt.readBackFirst) return {.key = attempt.key};
  if (!ReadBacks::instance().holdOver(keys.key())) return {};
  // The page's records were read again and shown: what the server holds is known, so this is a write of its own.
  keys.settle(WriteOutcome::recorded);
  return {.key = keys.attempt(content).key};
}

// What a dialog shows once its keyed save began, set inside its `setState`: with a key it is saving and its
// last failure is gone; without one nothing is sent and the failure says the earlier attempt may have been
// recorded.
//
//   const KeyedCreate attempt = keyedCreate(key_, content);
//   setState([&] { keyedSaveBegun(attempt, saving_, error_); });
//   if (!attempt.key) co_return;
template <typename Failure>
void keyedSaveBegun(const KeyedCreate& attempt, bool& saving, Failure& failure) {
  if (!attempt.key) {
    failure = kCreateMayHaveBeenRecorded;
    return;
  }
  saving = true;
  failure = Failure{};
}

// Settles the attempt with what became of it; call it only while the page holding `keys` is still there.
// `readBack` names the list the page reads again to show what the server holds (its path): after an unknown
// outcome only a read of it answered from now on lets other content go. A page that reads back no one list
// passes `kAnyReadBack` (any read answered does); scripts/check_write_keys.py lists those pages with why.
// A write that reads the list again itself before it returns (the business configuration's) passes `since`,
// taken before it was sent, so that its own read back counts.
inline void settleCreate(WriteKey& keys, WriteOutcome outcome, std::string_view readBack,
                         std::optional<ReadBacks::Stamp> since = std::nullopt) {
  keys.settle(outcome);
  if (outcome == WriteOutcome::unknown) ReadBacks::instance().markUnknown(keys.key(), readBack, since);
}

// The same with the attempt's failure (none: recorded).
inline void settleCreate(WriteKey& keys, const std::exception_ptr& failure, std::string_view readBack) {
  settleCreate(keys, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded, readBack);
}

// The create of a dialog that stays open after a failure (a quick-create dialog's save), whose `keys` the
// dialog's save holds (a shared pointer it captured): sends `send(key)` under the key for `content` and
// settles it (`readBack`: the list the page behind reads again, as for `settleCreate`). Content held back
// after an unknown outcome, and an unknown outcome, throw the text that says it may have been recorded (the
// dialog shows it); a refusal is thrown on as it came.
template <typename Result>
async::Task<Result> dialogKeyedCreate(std::shared_ptr<WriteKey> keys, nlohmann::json content, std::string readBack,
                                      std::function<async::Task<Result>(std::string key)> send) {
  const KeyedCreate keyed = keyedCreate(*keys, content);
  if (!keyed.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
  std::exception_ptr failure;
  std::optional<Result> created;
  try {
    created = co_await send(*keyed.key);
  } catch (...) {
    failure = std::current_exception();
  }
  settleCreate(*keys, failure, readBack);
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) throw std::runtime_error(kMayHaveBeenRecorded);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*created);
}

// The save of a quick-create dialog that adds a record or edits the one it was opened on (`id`): an edit, or a
// create under the dialog's one key made from `keyPrefix` (`dialogKeyedCreate`: pressed again after a lost
// answer, the same record goes under it; `readBack` is the list `reread` reads). `reread` runs once saved,
// after a failure whose outcome is unknown (the record may be there) and after a refusal as a conflict (the
// record moved on meanwhile); a failure whose outcome is unknown says so (the dialog shows it and keeps what
// was typed).
template <typename T, typename Repository>
std::function<async::Task<std::optional<T>>(nlohmann::json)> dialogRecordSave(
    std::shared_ptr<Repository> repository, std::optional<std::int64_t> id, std::string_view keyPrefix, std::string readBack,
    std::function<nlohmann::json(const nlohmann::json&)> bodyOf, async::Task<T> (Repository::*update)(std::int64_t, nlohmann::json),
    async::Task<T> (Repository::*create)(nlohmann::json, std::optional<std::string>), std::function<void()> reread) {
  auto key = std::make_shared<WriteKey>(keyPrefix);
  return [repository, id, key, readBack, bodyOf, update, create, reread](nlohmann::json values) -> async::Task<std::optional<T>> {
    const nlohmann::json body = bodyOf(values);
    std::exception_ptr failure;
    std::optional<T> saved;
    try {
      if (id) {
        saved = co_await ((*repository).*update)(*id, body);
      } else {
        std::function<async::Task<T>(std::string)> send = [repository, create, body](std::string sentKey) {
          return ((*repository).*create)(body, std::move(sentKey));
        };
        saved = co_await dialogKeyedCreate<T>(key, body, readBack, std::move(send));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    const bool unknown = failure && writeOutcomeOf(failure) == WriteOutcome::unknown;
    if (!failure || failureLeavesPageStale(failure)) reread();
    // A create's key already said so; an edit whose answer never came says it here.
    if (unknown && (requestFailureOf(failure) || serverAnsweredFailure(failure))) throw std::runtime_error(kMayHaveBeenRecorded);
    if (failure) std::rethrow_exception(failure);
    co_return saved;
  };
}

// What became of a create sent by `sendKeyedCreate`.
struct KeyedSend {
  bool heldBack = false;  // an earlier attempt's outcome is unknown and this content is other: nothing was sent
  std::exception_ptr failure;  // none: recorded
  WriteOutcome outcome = WriteOutcome::recorded;
  std::string message;  // the failure's text, without "Exception: "

  // Whether the page behind reads its records again: held back, perhaps recorded, or refused as a conflict
  // (the record moved on meanwhile).
  bool leavesPageStale() const { return heldBack || failureLeavesPageStale(failure); }
};

// A create whose dialog closed before it was sent: `keys` lives on past the dialog (a page's or the
// area's), so the same content entered again after a lost answer goes under the first attempt's key.
// Sends `send(key)` unless held back, and settles the key (`readBack` as for `settleCreate`); it never throws.
inline async::Task<KeyedSend> sendKeyedCreate(WriteKey& keys, nlohmann::json content, std::string readBack,
                                              std::function<async::Task<void>(std::string key)> send) {
  KeyedSend sent;
  const KeyedCreate create = keyedCreate(keys, content);
  if (!create.key) {
    sent.heldBack = true;
    sent.outcome = WriteOutcome::unknown;
    co_return sent;
  }
  try {
    co_await send(*create.key);
  } catch (const std::exception& error) {
    sent.failure = std::current_exception();
    sent.message = *writeFailureFrom(error).message;
  } catch (...) {
    sent.failure = std::current_exception();
  }
  settleCreate(keys, sent.failure, readBack);
  if (sent.failure) sent.outcome = writeOutcomeOf(sent.failure);
  co_return sent;
}

// What a dialog that sends while open says inside itself of `sent`: none once it is recorded; the text that
// the last one may have been recorded when it was held back; that it may have been recorded when its outcome
// is unknown; else the refusal's text (`failed` when it has none).
inline std::optional<std::string> keyedSendFailure(const KeyedSend& sent, const std::string& failed) {
  if (sent.heldBack) return std::string(kCreateMayHaveBeenRecorded);
  if (sent.outcome == WriteOutcome::unknown) return std::string(kMayHaveBeenRecorded);
  if (sent.failure) return sent.message.empty() ? failed : sent.message;
  return std::nullopt;
}

// Tells what became of `sent` in a snack bar: held back, `unknown` (it may have been recorded), the failure's
// text (else `failed`), or `done`.
inline void showKeyedSend(ui::BuildContext& context, const KeyedSend& sent, const std::string& unknown,
                          const std::string& failed, const std::string& done) {
  if (sent.heldBack) {
    AppSnackBar::showError(context, kCreateMayHaveBeenRecorded);
  } else if (sent.outcome == WriteOutcome::unknown) {
    AppSnackBar::showError(context, unknown);
  } else if (sent.failure) {
    AppSnackBar::showError(context, sent.message.empty() ? failed : sent.message);
  } else {
    AppSnackBar::showSuccess(context, done);
  }
}
