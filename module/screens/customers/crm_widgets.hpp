#pragma once
// The pieces every customer insights tab and the members page share: the section header, the empty
// blocks, the error block with its retry, the rule chip and the delete question.

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

namespace crm_widgets {

// The title over the subtitle; the actions beside them from 560 wide, else below.
ui::Node sectionHeader(const std::string& title, const std::string& subtitle, ui::Nodes actions);
ui::Node emptyState(const std::string& icon, const std::string& message);
ui::Node emptyCta(const std::string& icon, const std::string& title, const std::string& message, ui::Node action);
ui::Node errorBox(const std::string& message, std::function<void()> onRetry);
ui::Node ruleChip(const std::string& text);
// The text shown for the failure of an action (`kMayHaveBeenRecorded` when its outcome is not known); none
// when it succeeded.
async::Task<std::optional<std::string>> failureOf(async::Task<void> action);
// True only when "Delete" was pressed; a dismissed question is a no.
async::Task<bool> confirmDelete(ui::BuildContext& context, std::string title, std::string message);

}  // namespace crm_widgets
