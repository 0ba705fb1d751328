#pragma once
// The share-link sheet of documents the business publishes on its website: copy the link, open it, or
// send it by WhatsApp, SMS or e-mail through the desktop's handlers.

#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

// Completes when the sheet is closed. `title` is the heading and the e-mail subject; `message` the text
// sent before the link; `phone` and `email` the customer's (either may be empty).
async::Task<void> showShareLinkSheet(ui::BuildContext& context, std::string email, std::string message,
                                     std::string phone, std::string title, std::string url);
