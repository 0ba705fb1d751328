#pragma once
// The three requests of the employee's own HR page, each opened by its tab's floating button: leave
// ("Ask for leave"), an expense claim ("Claim back an expense") and an advance or loan ("Ask for an
// advance or a loan"). Each checks its input as it is typed and enables its send button only for input
// that passes; once it closes with send, the request goes out through the page's `perform` under one
// idempotency key. Cancel, or dismissing the dialog, sends nothing.
//
//   ui::spawnFor(*this, showMyLeaveDialog(*this));

#include "async/task.hpp"

class MyHrScreen;

// Waits for the summary's leave balances first (none when it fails).
async::Task<void> showMyLeaveDialog(MyHrScreen& page);
// The chosen receipt is read on a worker after the dialog closes and sent as the part "receipt".
async::Task<void> showMyClaimDialog(MyHrScreen& page);
// Waits for the limits first; when they cannot be read, their failure shows and nothing opens.
async::Task<void> showMyMoneyDialog(MyHrScreen& page);
