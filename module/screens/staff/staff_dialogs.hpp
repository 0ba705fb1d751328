#pragma once
// The two dialogs that change a staff member from the member's page: "Edit staff profile" (contact, pay
// and payment details) and "Change staff status". Each takes the profile as it was loaded, stays open
// while its request runs and, on a refusal, keeps the typed values with the server's message inside it.
// On success the member's profile and the staff list reload and the opener shows the success message.
//
//   ui::spawnFor(*this, showStaffEditDialog(*this, profile));

#include <map>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/consumer_view.hpp"

// The texts and choices of the edit dialog, one per field.
struct StaffEditInputs {
  std::string name, phone, payType, payFrequency;
  std::string salary, hourlyRate, dailyRate, pieceRate, overtimeMultiplier, commissionRate;
  std::string taxIdentifier, bankName, bankAccountName, bankAccountNumber, mobileMoneyProvider, mobileMoneyNumber;
  std::string notes;
  bool operator==(const StaffEditInputs&) const = default;
};

// What the dialog starts with for `profile`: the display name, the codes (hourly and monthly when empty),
// the rates with two decimals (the salary empty when 0).
StaffEditInputs staffEditInputsOf(const StaffProfile& profile,
                                  const NumberConvention& convention = NumberConvention::current());

// A save of `typed` over the profile's starting values: the body holds only the keys whose value changed
// (texts trimmed; numbers read with the grouping separators dropped; an empty salary is null, an empty
// overtime multiplier 1.5, another empty rate 0). A number field that does not read is an error under its
// key ("Enter a number"), and then nothing may be sent.
struct StaffEditSave {
  nlohmann::json body = nlohmann::json::object();
  std::map<std::string, std::string> errors;
};
StaffEditSave staffEditSave(const StaffProfile& profile, const StaffEditInputs& typed,
                            const NumberConvention& convention = NumberConvention::current());

// The status request's reason: only while "terminated" is chosen, trimmed.
std::string staffStatusReason(const std::string& status, const std::string& typed);

// Each completes when its dialog has closed: true after a save that the server took.
async::Task<bool> showStaffEditDialog(ui::StatefulView& opener, StaffProfile profile);
async::Task<bool> showStaffStatusDialog(ui::StatefulView& opener, StaffProfile profile);
