/*
 * Draws a tappable field and, on a tap, runs a coroutine that shows the search dialog and reports
 * the picked entry through onChanged. The view stores no choice itself, so the owner has to pass
 * the new value and its text back in for the field to show them.
 */
#include "screens/production/processing/processing_picker.hpp"

#include <utility>

#include "ui/view.hpp"

namespace {

class ProcessingPickerView final : public ui::StatefulViewOf<ProcessingPicker> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    const bool placeholder = p.shown.empty();
    return ChoiceField{.label = p.label,
                       .shown = placeholder ? std::string("Select") : p.shown,
                       .placeholder = placeholder,
                       .helper = p.helper,
                       .trailing = {Icon{.name = "search", .size = 18,
                                         .color = p.enabled ? theme.colors.primary : theme.colors.outline}},
                       .enabled = p.enabled,
                       .onTap = [this] { ui::spawnFor(*this, open(), "choosing an entry"); }};
  }

 private:
  async::Task<void> open() {
    // Everything needed is copied out of the props before the wait, as they may be replaced while
    // the dialog is open.
    const auto alive = lifetime();
    std::vector<ui::DropdownOption> options = props().options ? props().options() : std::vector<ui::DropdownOption>{};
    std::string title = props().label;
    std::string hint = props().searchHint;
    std::optional<std::string> chosen = props().value;
    const auto onChanged = props().onChanged;
    const std::optional<ui::DropdownOption> picked =
        co_await ui::showSearchablePicker(context(), std::move(title), std::move(hint), std::move(options), std::move(chosen));
    // No result means nothing was picked. An entry whose own value is empty is still a pick and is
    // passed on, which lets a "none" entry clear the choice.
    if (!alive || !picked) co_return;
    if (onChanged) onChanged(picked->value);
  }
};

}  // namespace

ui::Node ProcessingPicker::build(ui::BuildContext&) const { return ui::view<ProcessingPickerView>(*this, key); }
