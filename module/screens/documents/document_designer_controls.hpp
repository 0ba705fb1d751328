#pragma once
// The controls the document designer builds its control list from: section headings, switches, text
// fields, drop-downs, the copies stepper, the text-size slider, the colour picker and the table's column
// switches. Each reads the working settings as they stand when the list is built and writes one key
// through the designer's setter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "ui/controls.hpp"
#include "ui/node.hpp"

namespace ui {
class BuildContext;
}

inline constexpr const char* kDefaultDesignColour = "#0E9F6E";
// The colour presets, in the order they are offered.
inline constexpr const char* kDesignSwatches[] = {"#0E9F6E", "#059669", "#1D4ED8", "#4F46E5", "#7C3AED", "#BE185D",
                                                  "#DC2626", "#EA580C", "#B45309", "#0F766E", "#334155", "#111827"};

// "#RRGGBB" in capitals, or none for anything else.
std::optional<std::string> designColour(std::string_view text);
// The copies to print: `copies` as a whole number within 1 to 5, 1 when absent.
int designCopies(const nlohmann::json& settings);
// The text size: `font_scale` within 0.8 to 1.3, 1.0 when absent.
double designFontScale(const nlohmann::json& settings);
// The value a moved slider stores: brought to the nearest 2 decimals.
double designStoredScale(double value);
// "130%": the scale times 100 to the nearest whole number, halves away from zero.
std::string designPercent(double scale);
// The current colour: `accent_color` in capitals, "#0E9F6E" when absent.
std::string designCurrentColour(const nlohmann::json& settings);
// `columns` (an empty object when absent) with the column set to `on`.
nlohmann::json designColumnsWith(const nlohmann::json& settings, const std::string& column, bool on);
// The option a drop-down shows: the stored value when among the options, the first option when the key is
// absent, else none.
std::optional<std::string> designShownOption(const nlohmann::json& settings, const std::string& key,
                                             const std::vector<std::pair<std::string, std::string>>& options);

// The custom colour entry, made anew whenever the current colour changes.
struct DesignColourEntry {
  ui::TextController controller;
  std::string shown;
};

class DesignControls {
 public:
  using Setter = std::function<void(const std::string& key, nlohmann::json value)>;
  using Editor = std::function<ui::TextController&(std::string_view key)>;
  using Options = std::vector<std::pair<std::string, std::string>>;

  DesignControls(ui::BuildContext& context, const nlohmann::json& settings, Setter set, Editor editor,
                 DesignColourEntry& colourEntry)
      : context_(context), settings_(settings), set_(std::move(set)), editor_(std::move(editor)),
        colourEntry_(colourEntry) {}

  ui::Node section(const std::string& title) const;
  ui::Node switchRow(const std::string& key, const std::string& label) const;
  ui::Node columnSwitch(const std::string& column, const std::string& label) const;
  ui::Node dropdown(const std::string& key, const std::string& label, const Options& options) const;
  ui::Node field(const std::string& key, const std::string& label, std::string hint = {}, int maxLines = 1,
                 int maxLength = 0) const;
  ui::Node slider() const;
  ui::Node stepper() const;
  ui::Node colourPicker() const;

  // Whether the setting is the boolean true.
  bool flag(const std::string& key) const;

 private:
  ui::BuildContext& context_;
  const nlohmann::json& settings_;
  Setter set_;
  Editor editor_;
  DesignColourEntry& colourEntry_;
};
