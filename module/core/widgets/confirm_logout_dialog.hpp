#pragma once
// The "Logout" question asked before a sign-out: "Cancel" or "Logout"; dismissing it counts as no.

#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

// True only when "Logout" was pressed. `icon` goes on the "Logout" button (none: no icon); `title` and
// `stayLabel` name the dialog and its other button.
async::Task<bool> confirmLogout(ui::BuildContext& context, std::string question, std::string icon = {},
                                std::string title = "Logout", std::string stayLabel = "Cancel");
