#pragma once
// The dialog behind `askGuest`: whom a new check (a takeaway, a bar tab) is for, a registered customer or
// simply a name. It sends the picked customer, if any, and the trimmed name the check is shown under while it
// stays open.
//
//   co_await askGuest(context(), "Open", "Name (optional)", "New takeaway", guestDialog, guestOpening(open));

#include <optional>
#include <string>

#include "screens/verticals/restaurant/restaurant_seating.hpp"

// Whether the main button is enabled: false only without a customer, with a required name, and with a
// blank name.
bool guestDialogReady(bool customerPicked, bool nameRequired, const std::string& name);

// The dialog's content for its texts (a `GuestDialogBuilder`).
ui::Node guestDialog(const GuestDialogTexts& texts);

// The send of a guest dialog that opens a check for the guest by `open`: the customer's id when one was picked,
// and the name the check is shown under.
SaveOf<GuestAnswer> guestOpening(SaveOf<RestaurantServiceRepository::OpenCheckOptions> open);
