#pragma once
// Saying for whom a record is: the customer lookup (a searchable list of registered customers in a
// responsive dialog, with a way to register a new one), the new-customer dialog, the name field with
// type-ahead suggestions of registered customers, and the new-customer button. All hand back a
// `PickedCustomer`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "ui/ui.hpp"

struct PickedCustomer {
  std::int64_t customerId = 0;  // 0 when the record had none
  std::string label = {};            // the display name
  std::string phone = {};
  std::string email = {};
  std::string nationality = {};
  std::string idType = {};  // the identification type's wire value
  std::string idNumber = {};
  std::string companyName = {};

  static PickedCustomer fromListItem(const CustomerListItem& row);
  // The label joins the first and last names, leaving out each that is empty or "-" once trimmed.
  static PickedCustomer fromCustomer(const Customer& customer);

  bool operator==(const PickedCustomer&) const = default;
};

namespace PickedCustomerListItem {
// The row a list of customers adds for a customer just registered: active, created now.
CustomerListItem toListItem(const PickedCustomer& customer);
}  // namespace PickedCustomerListItem

// The initials of a result row: the capitalised first characters of the first two words; "?" for a
// blank name.
std::string customerInitials(const std::string& name);
// The second line of a result row: phone, "spent " and the compact total, points and " pts", each when
// there is one, joined by " · ".
std::string customerRowDetails(const CustomerListItem& row);
// The body of the customer a full name registers: the first word as "first_name", the others (or "-")
// as "last_name", "phone" and "email" when not blank. None for a blank name.
std::optional<nlohmann::json> newCustomerBody(const std::string& fullName, const std::string& phone,
                                              const std::string& email);

async::Task<std::optional<PickedCustomer>> showCustomerLookup(ui::BuildContext& context,
                                                              std::string title = "Choose a customer",
                                                              bool withDetails = false);
async::Task<std::optional<PickedCustomer>> showNewCustomerDialog(ui::BuildContext& context, std::string name = {});

// An icon button ("New customer") that registers a customer and hands it to `onCreated`.
struct NewCustomerButton {
  ui::Key key = {};
  std::function<void(const PickedCustomer&)> onCreated = {};
  std::function<std::optional<std::string>()> nameOf = {};  // the name to start the dialog with
  ui::Node build(ui::BuildContext& context) const;
};

// A customer name input with suggestions of registered customers, a lookup and a new-customer button;
// it shows whether the name is linked to a registered customer (the caller keeps `linked`).
struct CustomerNameField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;  // the caller's; it reads the final name from it
  std::string label = "Customer name";
  bool linked = false;
  std::function<void(const PickedCustomer&)> onPicked = {};
  std::function<void()> onUnlink = {};
  bool withDetails = false;
  std::string lookupTitle = "Choose a customer";
  std::function<std::optional<std::string>(const std::string&)> validator = {};
  ui::Node build(ui::BuildContext& context) const;
};
