#pragma once
// A cash session (a till shift) of one register: who opened it with how much float, its status, its
// running sales figures and, once it ended, who closed or approved it and what was counted.
//
// The JSON form is the same for the server's answers, the local copy and the merge of local figures:
// `fromJson` reads the record's keys (identifiers, counts and texts strictly: a value of another kind
// fails the whole read; amounts, lenient identifiers and times tolerantly), `toJson` writes them back.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

// The approved drawer movements of a session.
struct ApprovedDrawer {
  double cashIn = 0;
  double cashOut = 0;
  double purchaseAdvances = 0;
  bool operator==(const ApprovedDrawer&) const = default;
};

struct POSSession {
  std::optional<std::int64_t> id = {};
  std::string sessionNumber = {};
  std::int64_t registerId = 0;
  std::string registerName = {};
  std::string registerCode = {};
  std::int64_t openedBy = 0;
  std::string openedByName = {};
  std::optional<std::int64_t> closedBy = {};
  std::optional<std::string> closedByName = {};
  std::optional<std::int64_t> approvedBy = {};
  std::optional<std::string> approvedByName = {};
  std::string status = "unknown";
  std::string statusDisplay = {};
  Timestamp openedAt{};
  std::optional<Timestamp> closedAt = {};
  std::optional<Timestamp> pausedAt = {};
  double openingCash = 0;
  std::optional<double> closingCash = {};
  double expectedCash = 0;
  std::optional<ApprovedDrawer> approvedDrawer = {};
  std::optional<double> variance = {};
  double totalSales = 0;
  double totalCashSales = 0;
  double totalCardSales = 0;
  double totalMobileMoneySales = 0;
  double totalOtherSales = 0;
  double totalRefunds = 0;
  double totalDiscounts = 0;
  double totalTax = 0;
  double netSales = 0;
  std::int64_t orderCount = 0;
  std::int64_t refundCount = 0;
  std::int64_t voidCount = 0;
  std::string notes = {};
  std::string closingNotes = {};
  std::optional<double> durationHours = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Throws `JsonReadError` when an identifier, count or text holds a value of another kind.
  static POSSession fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  bool isOpen() const { return status == "open"; }
  bool isPaused() const { return status == "paused"; }
  bool isClosing() const { return status == "closing"; }
  // Open or paused: the till still sells in it.
  bool isActive() const { return isOpen() || isPaused(); }

  // The tolerant readers of the record.
  static double _parseDouble(const nlohmann::json& value);
  static std::int64_t _parseInt(const nlohmann::json& value);
  static Timestamp _parseDateTime(const nlohmann::json& value, Timestamp now);
  static std::optional<Timestamp> _parseNullableDateTime(const nlohmann::json& value);

  bool operator==(const POSSession&) const = default;
};

// The server no longer has the session.
class SessionGoneException : public std::runtime_error {
 public:
  explicit SessionGoneException(std::int64_t sessionId)
      : std::runtime_error("Session " + std::to_string(sessionId) + " no longer exists on the server."),
        sessionId_(sessionId) {}
  std::int64_t sessionId() const { return sessionId_; }

 private:
  std::int64_t sessionId_;
};

// The register's current session belongs to another cashier.
class RegisterOccupiedException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
