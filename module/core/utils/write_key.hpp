#pragma once
// The idempotency key of one logical write (a save, a payment, a decision), and the rule that ties it to
// the content it was taken for:
//
// - a retry of the same content keeps the key (until it is recorded), so a server that committed an
//   attempt whose answer was lost answers that record instead of making a second one;
// - after an outcome that is not known (a time-out, a dropped connection, a 5xx), changed content is not
//   sent under the old key, nor under a new one: the form reads back first what the server holds and
//   reports it through `settle` (recorded, or not recorded), or tells the user that it is still unknown;
// - after a definite refusal (4xx) a corrected save takes a new key;
// - a press refused before anything was sent (offline, a check of the device's own) changes nothing: an
//   earlier unknown outcome stays unknown, so changed content still waits for the read back;
// - after a success the next logical write takes a new key;
// - a decision (approve, reject, cancel) is content of its own: pressing it again is a retry of it.
//
//   WriteKey key_{"purchase-payment"};
//   const WriteKey::Attempt attempt = key_.attempt(body);
//   if (attempt.readBackFirst) { ... read back; key_.settle(found ? recorded : notRecorded); ... }
//   ... send body with attempt.key ...;  key_.settle(outcome);

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

// What a form says when it holds other content back after an attempt whose outcome is not known.
inline constexpr const char* kCreateMayHaveBeenRecorded =
    "The last one may have been recorded - check the list before saving it again";
// What a page says after a write whose outcome is not known, its records read again.
inline constexpr const char* kMayHaveBeenRecorded = "It may have been recorded - check the list before trying again";

// What became of an attempt of a write, as far as the device knows.
enum class WriteOutcome {
  recorded,     // the server took it (or it was queued under its key)
  notRecorded,  // refused with a 4xx, or read back and not found
  unknown,      // it may have reached the server: a time-out, a dropped connection, a 5xx
  unsent,       // refused before anything was sent: no connection made, offline, a check of the device's own
};

// Whether the server may hold the write now (recorded, or perhaps): what a page shows of it is read again.
inline bool mayBeRecorded(WriteOutcome outcome) {
  return outcome == WriteOutcome::recorded || outcome == WriteOutcome::unknown;
}

class WriteKey {
 public:
  // Keys "<prefix>-" and 32 random hexadecimal digits.
  explicit WriteKey(std::string_view prefix = "write");
  // Keys made by `make`, for writes whose keys have a form of their own.
  explicit WriteKey(std::function<std::string()> make);

  struct Attempt {
    // The key to send the content under; empty when `readBackFirst`.
    std::string key;
    // An earlier attempt of other content has an unknown outcome: nothing may be sent until a read back
    // has settled it.
    bool readBackFirst = false;
  };
  // The key for an attempt of `content`, taken before the attempt is sent.
  Attempt attempt(const nlohmann::json& content);
  // The outcome of the last attempt (or of the read back after an unknown one). `unsent` (refused before
  // anything was sent) changes nothing: the attempt is as if it had not been pressed.
  void settle(WriteOutcome outcome);
  // Takes up a key an earlier attempt went under (kept with a draft across a restart): the next attempt
  // goes under it, as a retry of that one.
  void resume(std::string key);

  // Whether the last attempt's outcome is unknown.
  bool outcomeUnknown() const { return unknown_; }
  // The content of the last attempt (null before the first one and after it was settled).
  const nlohmann::json& content() const { return content_; }
  // The key held now: the one the next attempt of the same content goes under (made when none is held).
  const std::string& key();

  // The forms of a key kept outside a WriteKey, where the write's own record holds it: a cart's checkout key
  // stored with the cart, a body's client_key.
  // `prefix`, "-" and 32 random hexadecimal digits (the form a `WriteKey(prefix)` makes).
  static std::string fresh(std::string_view prefix);
  // `now` in microseconds since the epoch, "-" and a random whole number below 2 to the 30th, in decimal.
  static std::string clockKey(Timestamp now);

  // The keys of the outbox's own forms, for a write queued or sent by a repository whose caller holds no
  // key of its own: taken once when the write is first sent or queued, and kept on its queue row for every
  // replay.
  // "w", `now` in microseconds since the epoch, "-" and a number that counts up through the run.
  static std::string queuedKey(Timestamp now);
  // `operation`, "-", `now` in microseconds since the epoch, "-" and a random number below 2 to the 31st in
  // lower-case hexadecimal.
  static std::string queuedKey(std::string_view operation, Timestamp now);

 private:
  std::function<std::string()> make_;
  std::string key_;
  nlohmann::json content_;
  bool unknown_ = false;
};

// The keys of a screen's decisions, one per decision (its name and the record it is taken on, such as
// "reject:42"): every press of one decision is a retry of it and goes under its key until it is recorded.
class DecisionKeys {
 public:
  // Keys made by `make` from the decision's name.
  explicit DecisionKeys(std::function<std::string(const std::string& decision)> make);

  // The key for a press of `decision`.
  std::string attempt(const std::string& decision);
  void settle(const std::string& decision, WriteOutcome outcome);
  // Whether the last press of `decision` has an unknown outcome (it may have been recorded).
  bool outcomeUnknown(const std::string& decision) const;

 private:
  std::function<std::string(const std::string&)> make_;
  std::map<std::string, WriteKey> keys_;
};
