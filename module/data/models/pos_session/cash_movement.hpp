#pragma once
// Cash put into or taken out of a till drawer outside a sale: a float top-up, a safe drop, a pickup,
// petty cash, cash taken to buy stock and the unused part of it brought back. The server decides its
// approval ("pending", "approved", "rejected"); "queued" marks a movement recorded on this device that
// the server has not accepted yet. Only approved movements count in drawer totals.
//
// `fromJson` never fails: every field that cannot be read takes its default. A missing or blank status
// reads "pending", so a movement never counts in a total before the server says it is approved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct CashMovement {
  std::optional<std::int64_t> id = {};
  std::int64_t sessionId = 0;
  std::string sessionNumber = {};
  std::string registerName = {};
  std::int64_t performedBy = 0;
  std::string performedByName = {};
  std::optional<std::int64_t> authorizedBy = {};
  std::optional<std::string> authorizedByName = {};
  std::string movementType = "cash_in";
  std::string movementTypeDisplay = {};
  double amount = 0;
  std::string reason = {};
  std::string reference = {};
  std::string notes = {};
  std::string status = "pending";
  std::optional<double> drawerBalanceAfter = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

  static CashMovement fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // "cash_in" and "purchase_return"; every other type takes cash out.
  bool isCashIn() const { return movementType == "cash_in" || movementType == "purchase_return"; }
  bool isApproved() const { return status == "approved"; }

  bool operator==(const CashMovement&) const = default;
};

// The approved movements' totals: in, out, and in minus out.
struct CashMovementTotals {
  double cashIn = 0;
  double cashOut = 0;
  double net() const { return cashIn - cashOut; }
};
CashMovementTotals approvedTotals(const std::vector<CashMovement>& movements);

// One page of the drawer log over every session.
struct CashMovementPage {
  bool hasNext = false;
  std::vector<CashMovement> movements;
  bool operator==(const CashMovementPage&) const = default;
};

// Loading and recording the movements of one session for the drawer screen.
struct CashMovementsState {
  std::vector<CashMovement> movements;
  bool isLoading = false;
  std::optional<std::string> error;

  struct Change {
    std::optional<std::vector<CashMovement>> movements = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    bool clearError = false;
  };
  CashMovementsState copyWith(Change change) const;
  bool operator==(const CashMovementsState&) const = default;
};
