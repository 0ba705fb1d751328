#pragma once
// The pieces the access page's tabs and dialogs share: the search field with its clear button, headings,
// informative lines, tinted icon bubbles, the dialogs' width, and the permission selector that picks
// permissions by module (in the group dialog and in a user's access dialog), and the shape of a dialog that
// sends its write while it stays open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/access/rbac_records.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace access_control {

// A one-line field with a search icon; while it holds text, a clear button ("Clear search") empties it
// and reports the empty text.
ui::Node searchField(const std::string& key, ui::TextController& controller, const std::string& hint,
                     std::function<void(const std::string&)> onChanged);
ui::Node sectionTitle(const std::string& text);
ui::Node emptyLine(ui::BuildContext& context, const ui::Key& key, const std::string& text);
ui::Node iconBubble(ui::BuildContext& context, const std::string& icon, double iconSize, double diameter,
                    std::optional<ui::Color> color = std::nullopt);
// A bordered card around `child`.
ui::Node accessCard(ui::BuildContext& context, const ui::Key& key, ui::Node child);
// A card of a list: the content with its action buttons at the right, or under it at the right when compact.
ui::Node cardWithActions(ui::BuildContext& context, bool compact, ui::Node content, ui::Nodes actions);
// The window less 48, at most 760.
double dialogWidth(ui::BuildContext& context);

using SharedPermissions = std::shared_ptr<const std::vector<RbacPermission>>;
using SharedGroups = std::shared_ptr<const std::vector<RbacGroup>>;

struct PermissionSelector {
  std::string key = "permission-selector";
  SharedPermissions permissions = {};
  std::vector<std::int64_t> selected = {};
  ui::TextController* search = nullptr;
  std::string searchText = {};
  std::function<void(const std::string&)> onSearchChanged = {};
  std::function<void(std::vector<std::int64_t>)> onSelectionChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

// What a dialog's write gives back: nothing once it succeeded, else why it failed.
using DialogWrite = async::Task<std::optional<std::string>>;

// A dialog that sends its write while it stays open (the shared save of a sheet): the pop-up is held and its
// buttons are busy while the write runs, a failure is said above the fields, which keep what was entered,
// and the dialog closes (with true) once the write succeeded.
template <typename Props, typename Fields>
class WriteDialog : public SaveSheet<Props> {
 protected:
  // Sends `fields` through `write`; a press while one is sent does nothing.
  void send(SaveOf<Fields> write, Fields fields) {
    if (this->saving_) return;
    ui::spawnFor(*this, this->saveWhileOpen(std::move(write), std::move(fields), true), "access dialog write");
  }

  // The dialog's fields under the failure of its last write, if any.
  ui::Node withFailure(ui::BuildContext& context, ui::Node fields) const {
    if (!this->failure_) return fields;
    return ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = {dialogFailure(context.theme(), "access-write-failure", *this->failure_), std::move(fields)}};
  }

  ui::Node cancel(const std::string& key) {
    return ui::Button{.key = key, .label = "Cancel", .variant = ui::ButtonVariant::text,
                      .onPressed = [this] { ui::closePopup(this->context()); }, .enabled = !this->saving_};
  }
};

}  // namespace access_control
