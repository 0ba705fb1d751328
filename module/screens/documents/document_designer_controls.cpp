#include "screens/documents/document_designer_controls.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "ui/focus.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

std::string capitals(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

ui::Color colourOf(const std::string& hex) {
  return ui::Color::rgb(std::uint32_t(std::stoul(hex.substr(1), nullptr, 16)));
}

const json* settingOf(const json& settings, const std::string& key) {
  if (!settings.is_object()) return nullptr;
  auto found = settings.find(key);
  return found == settings.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> designColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  if (!std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return std::nullopt;
  return capitals(std::string(text));
}

int designCopies(const json& settings) {
  const json* value = settingOf(settings, "copies");
  if (value == nullptr || !value->is_number()) return 1;
  return int(std::clamp(std::trunc(value->get<double>()), 1.0, 5.0));
}

double designFontScale(const json& settings) {
  const json* value = settingOf(settings, "font_scale");
  if (value == nullptr || !value->is_number()) return 1.0;
  return std::clamp(value->get<double>(), 0.8, 1.3);
}

double designStoredScale(double value) { return std::round(value * 100) / 100; }

std::string designPercent(double scale) { return fmt::format("{}%", std::lround(scale * 100)); }

std::string designCurrentColour(const json& settings) {
  const json* value = settingOf(settings, "accent_color");
  if (value == nullptr || !value->is_string()) return kDefaultDesignColour;
  return capitals(value->get<std::string>());
}

json designColumnsWith(const json& settings, const std::string& column, bool on) {
  const json* columns = settingOf(settings, "columns");
  json copy = columns != nullptr && columns->is_object() ? *columns : json::object();
  copy[column] = on;
  return copy;
}

std::optional<std::string> designShownOption(const json& settings, const std::string& key,
                                             const std::vector<std::pair<std::string, std::string>>& options) {
  const json* value = settingOf(settings, key);
  if (value == nullptr || value->is_null()) {
    if (options.empty()) return std::nullopt;
    return options.front().first;
  }
  if (!value->is_string()) return std::nullopt;
  for (const auto& option : options) {
    if (option.first == value->get_ref<const std::string&>()) return option.first;
  }
  return std::nullopt;
}

bool DesignControls::flag(const std::string& key) const {
  const json* value = settingOf(settings_, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

ui::Node DesignControls::section(const std::string& title) const {
  const ui::Theme& theme = context_.theme();
  return ui::Box{.padding = ui::EdgeInsets{.top = 12},
                 .child = ui::Text{.text = capitals(title),
                                   .style = {.size = 12, .weight = 800, .color = theme.colors.primary,
                                             .letterSpacing = 1.1}}};
}

ui::Node DesignControls::switchRow(const std::string& key, const std::string& label) const {
  auto set = set_;
  return ui::Switch{.key = "design-" + key, .value = flag(key), .onChanged = [set, key](bool on) { set(key, on); },
                    .label = label};
}

ui::Node DesignControls::columnSwitch(const std::string& column, const std::string& label) const {
  bool on = false;
  if (const json* columns = settingOf(settings_, "columns"); columns != nullptr && columns->is_object()) {
    auto entry = columns->find(column);
    on = entry != columns->end() && entry->is_boolean() && entry->get<bool>();
  }
  auto set = set_;
  const json* settings = &settings_;
  return ui::Switch{.key = "design-column-" + column, .value = on,
                    .onChanged = [set, settings, column](bool value) {
                      set("columns", designColumnsWith(*settings, column, value));
                    },
                    .label = label};
}

ui::Node DesignControls::dropdown(const std::string& key, const std::string& label, const Options& options) const {
  std::vector<ui::DropdownOption> entries;
  for (const auto& [option, name] : options) entries.push_back({.value = option, .label = name});
  auto set = set_;
  return ui::Dropdown{.key = "design-" + key, .value = designShownOption(settings_, key, options),
                      .options = std::move(entries),
                      .onChanged = [set, key](const std::optional<std::string>& v) { if (v) set(key, *v); },
                      .label = label};
}

ui::Node DesignControls::field(const std::string& key, const std::string& label, std::string hint, int maxLines,
                               int maxLength) const {
  auto set = set_;
  return ui::TextField{.key = "design-" + key, .controller = &editor_(key), .label = label, .hint = std::move(hint),
                       .multiline = maxLines > 1, .minLines = 1, .maxLines = maxLines, .maxLength = maxLength,
                       .onChanged = [set, key](const std::string& typed) { set(key, typed); }};
}

ui::Node DesignControls::slider() const {
  using namespace ui;
  const double value = designFontScale(settings_);
  const std::string percent = designPercent(value);
  auto set = set_;
  return Row{.gap = 12,
             .children = {Text{.text = "Text size"},
                          Expanded{.child = Slider{.key = "design-font_scale", .value = value, .min = 0.8, .max = 1.3,
                                                   .divisions = 10,
                                                   .onChanged = [set](double v) { set("font_scale", designStoredScale(v)); },
                                                   .label = percent}},
                          Text{.key = "design-font-percent", .text = percent}}};
}

ui::Node DesignControls::stepper() const {
  using namespace ui;
  const int copies = designCopies(settings_);
  auto set = set_;
  return Row{.gap = 8,
             .children = {Expanded{.child = Text{.text = "Copies to print"}},
                          IconButton{.key = "design-copies-fewer", .icon = "remove",
                                     .onPressed = [set, copies] { set("copies", copies - 1); },
                                     .enabled = copies > 1, .tooltip = "Fewer"},
                          Text{.key = "design-copies", .text = std::to_string(copies), .style = {.weight = 700}},
                          IconButton{.key = "design-copies-more", .icon = "add",
                                     .onPressed = [set, copies] { set("copies", copies + 1); },
                                     .enabled = copies < 5, .tooltip = "More"}}};
}

ui::Node DesignControls::colourPicker() const {
  using namespace ui;
  const std::string current = designCurrentColour(settings_);
  if (colourEntry_.shown != current) {
    colourEntry_.shown = current;
    colourEntry_.controller.setText(current);
  }
  auto set = set_;
  Nodes swatches;
  for (const char* hex : kDesignSwatches) {
    const bool chosen = current == hex;
    const std::string colour = hex;
    swatches.push_back(Tappable{
        .onTap = [set, colour] { set("accent_color", colour); },
        .label = colour,
        .radius = BorderRadius::all(15),
        .child = Box{.key = Key("design-swatch-" + colour), .width = 30, .height = 30, .color = colourOf(colour),
                     .border = chosen ? Border{.color = context_.theme().colors.onSurface, .width = 2} : Border{},
                     .circle = true,
                     .child = chosen ? Node(Center{.child = Icon{.name = "check", .size = 16, .color = Color::rgb(0xFFFFFF)}})
                                     : Node{}}});
  }
  return Column{.gap = 8,
                .children = {Text{.text = "Colour"}, Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(swatches)},
                             TextField{.key = "design-custom-colour", .controller = &colourEntry_.controller,
                                       .label = "Custom colour", .hint = "#RRGGBB",
                                       .onSubmitted = [set](const std::string& typed) {
                                         if (auto colour = designColour(trimText(typed))) set("accent_color", *colour);
                                       }}}};
}
