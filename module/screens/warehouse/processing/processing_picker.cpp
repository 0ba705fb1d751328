/*
 * Draws a field with the current choice and lets the user replace it from a searchable picker. The
 * view holds no choice of its own: what it shows comes from the properties, and a pick goes out
 * through onChanged, so the field changes once its owner builds it with new ones.
 */
#include "screens/warehouse/processing/processing_picker.hpp"

#include <utility>

#include "ui/view.hpp"

namespace {

class ProcessingPickerView final : public ui::StatefulViewOf<ProcessingPicker> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    const InputStyle& in = theme.input;
    const bool placeholder = p.shown.empty();
    Nodes column;
    if (!p.label.empty()) column.push_back(Text{.text = p.label, .style = in.label, .maxLines = 1});
    column.push_back(Tappable{
        .onTap = p.enabled ? std::function<void()>([this] { ui::spawnFor(*this, open(), "choosing an entry"); }) : std::function<void()>{},
        .label = p.label.empty() ? p.shown : p.label,
        .radius = BorderRadius::all(in.radius),
        .enabled = p.enabled,
        .child = Box{.padding = in.padding, .minHeight = 48, .color = in.fill, .border = in.border,
                     .radius = BorderRadius::all(in.radius), .opacity = p.enabled ? 1.0 : 0.5,
                     .child = Row{.gap = 8,
                                  .children = {Expanded{.child = Text{.text = placeholder ? std::string("Select") : p.shown,
                                                                      .style = placeholder ? in.hint : theme.text.bodyMedium,
                                                                      .maxLines = 1}},
                                               Icon{.name = "search", .size = 18,
                                                    .color = p.enabled ? theme.colors.primary : theme.colors.outline}}}}});
    if (!p.helper.empty()) column.push_back(Text{.text = p.helper, .style = in.helper, .maxLines = 3});
    return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }

 private:
  // Options, texts and callback are copied before the wait, as the properties may be replaced or
  // the view removed while the picker is open. The options are asked for at each opening, so they
  // may change between two; without a source the picker gets an empty list.
  async::Task<void> open() {
    const auto alive = lifetime();
    std::vector<ui::DropdownOption> options = props().options ? props().options() : std::vector<ui::DropdownOption>{};
    std::string title = props().label;
    std::string hint = props().searchHint;
    std::optional<std::string> chosen = props().value;
    const auto onChanged = props().onChanged;
    const std::optional<ui::DropdownOption> picked =
        co_await ui::showSearchablePicker(context(), std::move(title), std::move(hint), std::move(options), std::move(chosen));
    // A picker closed without a choice, or a field that has gone meanwhile, reports nothing, and
    // the owner's value stays.
    if (!alive || !picked) co_return;
    if (onChanged) onChanged(picked->value);
  }
};

}  // namespace

ui::Node ProcessingPicker::build(ui::BuildContext&) const { return ui::view<ProcessingPickerView>(*this, key); }
