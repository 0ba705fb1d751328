#pragma once
// The rules of the claims, authorisations, refills, prescribers, facilities, employers, patient history
// and register sections, kept apart from their screens: status colours and what a card offers, the claim
// filters, the payment amount, the type lists of the create forms, the one-piece search, and the texts of
// the register rows and of a patient's prescriptions.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

// "2026-12-01": the date part of the instant's ISO 8601 text.
std::string isoDayText(Timestamp instant);

// Whether `query`, trimmed and lower-cased, occurs as one piece in one of the lower-cased texts; an empty
// query finds everything.
bool foundInOnePiece(std::string_view query, std::initializer_list<std::string_view> texts);

// ---- claims ----

ui::Color claimStatusColor(ClaimStatus status);
// "Appeal": rejected or partly paid. "Record payment": submitted, approved or partly paid.
bool claimOffersAppeal(const InsuranceClaim& claim);
bool claimOffersPayment(const InsuranceClaim& claim);
// Not flagged fully paid, not paid, and something outstanding.
bool claimUnpaid(const InsuranceClaim& claim);

// The status chips' values, the empty one standing for every status.
inline constexpr std::array<std::string_view, 7> kClaimStatusChips{"", "submitted", "pending", "approved",
                                                                   "partial", "paid", "rejected"};
// "All" for the empty value, else the value with its first letter in upper case.
std::string claimChipLabel(std::string_view value);

struct ClaimFilters {
  std::string status = {};  // a wire value; empty: every status
  bool unpaidOnly = false;
  std::string search = {};
};
std::vector<InsuranceClaim> filterClaims(const std::vector<InsuranceClaim>& claims, const ClaimFilters& filters);

// The typed amount received when it reads under the business's separators, as a number above 0.
std::optional<double> claimPaymentAmount(std::string_view text);
// The question asked before an amount above the outstanding amount is sent.
std::string overpaymentQuestion(double amount, double outstanding);

// ---- authorisations and refills ----

ui::Color authStatusColor(AuthStatus status);
struct AuthActions {
  bool submit = false;
  bool approve = false;
  bool deny = false;
  // A write for the request waits in the outbox: no action until it is sent.
  bool waitingToSync = false;
  bool operator==(const AuthActions&) const = default;
};
AuthActions authActions(const PriorAuthorization& request);

// What a request's badge and its list's filter chips call it: "Waiting to sync" while a write of it waits in
// the outbox (its status is then the one it was given on this device only), else its status.
template <typename Request>
std::string requestStatusText(const Request& request) {
  return request.waitingToSync ? std::string("Waiting to sync") : std::string(request.status.label());
}

ui::Color refillStatusColor(RefillStatus status);
// "Rx RX-1 - 30.0 units - by Ann".
std::string refillLine(const RefillRequest& request);

// ---- the create forms' types ----

std::vector<ui::DropdownOption> prescriberTypeOptions();
std::vector<ui::DropdownOption> facilityTypeOptions();

// ---- the registers ----

ui::Color transactionColor(const ControlledSubstanceLog& entry);
// "2.0 tablets - batch B1 - Ann": the parts that are there.
std::string dispenseLogSubtitle(const DispensaryLog& entry);
// The entry's date; "-" when the server sent no readable time.
std::string registerDay(Timestamp createdAt, bool given);

// ---- patient history ----

// The four lines under a prescription of a patient's history.
std::vector<std::string> historyPrescriptionLines(const RxPrescription& prescription);

}  // namespace pharmacy
