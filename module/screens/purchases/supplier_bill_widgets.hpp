#pragma once
// The small pieces the supplier bill pages share: the tinted banner, the read-only date field that opens a
// calendar, a label-and-value row, the bar under the form, and the colours of the bill pages.

#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "core/widgets/tones.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace bill_ui {

using tones::kAmber;
using tones::kRed;
using tones::kGreen;
using tones::kBlue;

// A full-width box of the colour at 8 % with a 30 % edge: the icon beside the text, or beside a bold
// title over the text when a title is given.
ui::Node banner(ui::Key key, ui::Color colour, const std::string& icon, const std::string& text,
                const std::string& title = {});
// A read-only box with the label, a calendar icon before the value and the note under it; a tap runs
// `onTap` (none: it does not react).
ui::Node dateField(ui::BuildContext& context, ui::Key key, const std::string& label, const std::string& value,
                   const std::string& note, std::function<void()> onTap);
// The label at the left (muted) and the value at the right.
ui::Node infoRow(ui::BuildContext& context, const std::string& label, const std::string& value,
                 std::optional<ui::Color> colour = std::nullopt, bool emphasised = false);
// The payment methods of the pickers, in their order: Cash, Mobile Money, Bank Transfer, Check, Credit Card.
std::vector<ui::DropdownOption> paymentMethodOptions();
// A rounded card with a thin border holding `children`, headed by the icon and the title when given.
ui::Node card(ui::BuildContext& context, ui::Key key, const std::string& title, const std::string& icon, ui::Nodes children);
// The bar under a bill page's form: the surface with a faint top edge, `children` in a row 12 apart.
ui::Node bottomBar(ui::BuildContext& context, ui::Key key, ui::Nodes children);

}  // namespace bill_ui
