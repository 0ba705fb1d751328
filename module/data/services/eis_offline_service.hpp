#pragma once
// Offline fiscal signing of the till: each register's signing set-up, downloaded from the server ahead of
// time and kept only in the desktop keyring, and the receipts issued with it while the server cannot be
// reached.
//
//   auto& eis = EisOfflineService::instance();
//   async::spawn(eis.prepare(registerId));                       // when the till loads a fiscal register
//   auto receipt = co_await eis.issueReceipt(registerId, lines, total, vat);   // at an offline payment
//   async::spawn(eis.noteServerInvoiceNumber(registerId, order.invoiceNumber)); // after an online sale
//
// A set-up belongs to one business and one register: its keyring entry is "eis_offline_signing_" followed
// by the business's schema, ":" and the register's identifier. An entry of an earlier version, keyed by the
// register alone, is taken over once by the business in use when that business has none of its own.
//
// The set-up operations of one register (the store step of `prepare`, `issueReceipt`,
// `noteServerInvoiceNumber` and `forget`) run one at a time in the order they were called, so a serial
// noted from the server never races one being issued. Nothing of a set-up is kept in memory: every
// operation reads it from the keyring and drops it, key included. A keyring that cannot be read (locked,
// absent) counts as no set-up.

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/task.hpp"
#include "data/models/fiscal/eis_offline_receipt.hpp"

class EisOfflineService {
 public:
  static constexpr const char* kKeyPrefix = "eis_offline_signing_";
  static constexpr const char* kUnexpectedAnswer = "unexpected answer from the server";
  static constexpr std::chrono::minutes kFreshFor{30};

  // The signing set-up of one register, as stored.
  struct Setup {
    std::int64_t clockOffsetMs = 0;  // server clock minus device clock at download
    std::int64_t taxpayerId = 0;
    std::int64_t terminalPosition = 0;
    std::string secretKey;
    std::string validationBaseUrl;
    std::int64_t nextSerial = 1;
    std::string maxTransactionAgeHours;  // carried, never consulted

    bool operator==(const Setup&) const = default;
    // clock_offset_ms, taxpayer_id, terminal_position, secret_key, validation_base_url, next_serial,
    // max_transaction_age_hours, in that order.
    nlohmann::ordered_json toJson() const;
    // Fails with std::invalid_argument on a missing required key or a value of the wrong kind.
    static Setup fromJson(const nlohmann::json& json);
    Setup withNextSerial(std::int64_t serial) const;
  };

  static EisOfflineService& instance();
  // A new instance with an empty memory (tests).
  static void reset();

  EisOfflineService() = default;
  EisOfflineService(const EisOfflineService&) = delete;
  EisOfflineService& operator=(const EisOfflineService&) = delete;

  // True when a usable set-up is on the device: reused when it was downloaded for this register less than
  // 30 minutes ago, else downloaded (concurrent calls for one register share one request). Never fails.
  async::Task<bool> prepare(std::int64_t registerId);
  async::Task<bool> isReady(std::int64_t registerId);
  // Consumes the stored serial (stored before anything is signed), then signs. None when the register has
  // no stored set-up; fails only when the advanced serial cannot be stored.
  async::Task<std::optional<EisOfflineReceipt>> issueReceipt(std::int64_t registerId, std::int64_t numItems,
                                                             double total, double vat);
  // Moves the stored serial past the serial of a server-issued invoice number.
  async::Task<void> noteServerInvoiceNumber(std::int64_t registerId, std::optional<std::string> invoiceNumber);
  async::Task<std::optional<std::chrono::milliseconds>> clockOffset(std::int64_t registerId);
  // Deletes the register's set-up and its download mark (its link was reset, paused or re-activated).
  async::Task<void> forget(std::int64_t registerId);
  const std::optional<std::string>& lastError() const { return lastError_; }

  static std::string storageKey(const std::string& schema, std::int64_t registerId);
  static std::string legacyStorageKey(std::int64_t registerId);

 private:
  struct Slot;
  // A register's stored set-up, read while its queue is held.
  struct Held {
    std::string key;
    std::shared_ptr<Slot> slot;
    async::AsyncMutex::Guard guard;
    std::optional<Setup> setup;
  };
  struct Download {
    std::string key;
    async::TimePoint at{};
  };

  // A register's key, and the key an earlier version kept its set-up under.
  struct Keys {
    std::string current;
    std::string legacy;
  };

  std::shared_ptr<Slot> slotFor(const std::string& key);
  async::Task<bool> _download(std::string schema, std::int64_t registerId);
  // The stored set-up, none when absent or unreadable (logged); an entry under the legacy key is moved
  // under the current key first.
  static async::Task<std::optional<Setup>> _read(Keys keys);
  static async::Task<void> _write(std::string key, Setup setup);
  // The failure's text; never holds a stored value.
  static std::string _describe(const std::exception_ptr& failure);
  // None when no business is in use.
  async::Task<std::optional<Held>> hold(std::int64_t registerId);

  std::optional<std::string> lastError_;
  std::optional<Download> lastDownload_;
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};
