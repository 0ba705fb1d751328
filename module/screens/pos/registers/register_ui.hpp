#pragma once
// What the register screens share: the status colours by meaning, the small rounded chips and badges,
// the label-and-value rows, the tinted notes, and the way to a register's detail page.

#include <optional>
#include <string>

#include "core/widgets/tones.hpp"
#include "data/models/pos_session/register_fiscal_view.hpp"
#include "ui/ui.hpp"

namespace register_ui {

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kGrey;
using tones::kBlue;

// The colour of a tone; the page's text colour for neutral.
ui::Color toneColor(ui::BuildContext& context, register_fiscal::Tone tone);

// A small rounded box with an icon and a text.
ui::Node infoChip(ui::BuildContext& context, const std::string& icon, const std::string& text,
                  std::optional<ui::Color> color = std::nullopt);
// Upper-case text on a pale tint of its colour.
ui::Node statusBadge(const std::string& text, ui::Color color);
// The label in a column 110 wide and the value beside it (in `color` when given).
ui::Node detailRow(ui::BuildContext& context, const std::string& label, const std::string& value,
                   std::optional<ui::Color> color = std::nullopt);
// A tinted box with an icon and a wrapping text.
ui::Node note(ui::BuildContext& context, const std::string& icon, const std::string& text, ui::Color color,
              ui::Key key = {});
// A card with a title row (icon and title) over its children.
ui::Node card(ui::BuildContext& context, const std::string& icon, const std::string& title, ui::Nodes children,
              ui::Key key = {});

// "2025-03-07 14:05" in local time; "N/A" for none.
std::string timeText(const std::optional<Timestamp>& instant);

}  // namespace register_ui
