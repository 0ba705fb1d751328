#pragma once
// The editor of the business's stock adjustment reasons: every reason, inactive ones too (so one can be
// made active again), with its direction and approval rule; add, edit and delete through the warehouse
// repository, which applies a change made without a connection on the device and queues it.

#include <exception>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The list label and colour of a reason's direction; any value but "increase" and "decrease" is "both".
std::string _directionLabel(const std::string& direction);
ui::Color _directionColor(const std::string& direction);

class AdjustmentReasonsSettings final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }
  async::Task<void> _openDialog(std::optional<nlohmann::json> existing = std::nullopt);
  async::Task<void> _deleteReason(nlohmann::json reason);

 private:
  ui::Node reasonRow(ui::BuildContext& context, const nlohmann::json& reason);
  // The message of a finished write (a failure in the page's bar unless a dialog asked for it: the dialog
  // says it; a write kept on the device says so in place of `done`); after a success, or a write that may
  // have been recorded, both reason lists are read again.
  void finishWrite(const std::optional<std::string>& failure, const std::string& done, const std::exception_ptr& thrown,
                   bool inDialog = false, bool waitsOnDevice = false);

  bool busy_ = false;
  // The key of the reason being added, kept past its dialog.
  WriteKey reasonKey_{"adjustment-reason"};
};
