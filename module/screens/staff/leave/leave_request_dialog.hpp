#pragma once
// Files a leave request for a staff member: the member (searched on the server's staff list, or the one
// given), the leave type, the dates, the working days they cover against the member's balance left of
// that type, and a reason. Going over the balance warns and never blocks. The request is sent once the
// dialog has closed, under one idempotency key.
//
//   ui::spawnFor(*this, showLeaveRequestDialog(*this, std::nullopt));

#include <cstdint>
#include <optional>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

async::Task<void> showLeaveRequestDialog(ui::StatefulView& opener, std::optional<std::int64_t> staffId);
