#pragma once
// The pieces every tab of the services workspace draws with: the panel frame, the status pill, the empty
// state, the error pane with "Retry", the search field, the list skeleton, the two responsive grids of the
// forms, and the dialogs that add or edit a service and record service work. The blocks are stateless and
// take the dark flag their caller reads from the theme (`theme.isDark()`).

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/services/service_models.hpp"
#include "ui/ui.hpp"

namespace services_ui {

// The accents of the services screens: the deeper shades of the shared ones.
inline constexpr ui::Color kBlue = tones::kDeepBlue;
inline constexpr ui::Color kGreen = tones::kDeepGreen;
inline constexpr ui::Color kAmber = tones::kDeepAmber;
using tones::kTeal;
using tones::kViolet;
inline constexpr ui::Color kRed = tones::kDeepRed;

// The neutral colours of one mode.
struct Neutrals {
  ui::Color cardFill, cardBorder, inputFill, strongText, mutedText, pillFill;
};
Neutrals neutrals(bool dark);

// "In Progress" for "in_progress".
std::string _titleCase(std::string_view text);

ui::Node _Panel(bool dark, ui::Node child, ui::EdgeInsets padding = ui::EdgeInsets::all(16), ui::Key key = {});
ui::Node _StatusPill(bool dark, std::string label, std::optional<ui::Color> accent = std::nullopt, ui::Key key = {});
ui::Node _EmptyState(bool dark, std::string icon, std::string title, std::string message, ui::Key key = {});
ui::Node _ErrorPane(ui::EdgeInsets padding, std::string title, std::string message, std::function<void()> retry,
                    ui::Key key = {});
// Shows `text` with the caret at its end; every edit hands the whole new text to `onChanged`.
struct _SearchPanel {
  ui::Key key = {};
  bool dark = false;
  std::string hint = {};
  std::string text = {};
  std::function<void(const std::string&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};
ui::Node _ListSkeleton(ui::EdgeInsets padding, ui::Key key = {});
ui::Node _SkeletonBlock(double height);

// Two columns from 680 wide, else one; every cell `cellHeight` high. The switch grid frames each cell.
ui::Node _ResponsiveFormGrid(ui::Nodes children, double cellHeight = 84);
ui::Node _SwitchGrid(ui::BuildContext& context, ui::Nodes children, double cellHeight = 72);

// Opens the service form over `opener`: true after a save (queued offline counts), false for "Cancel",
// none when dismissed. Its end, saved or failed, shows in the opener's snack bar host.
async::Task<std::optional<bool>> showServiceFormDialog(ui::StatefulView& opener,
                                                       std::optional<BusinessService> service = std::nullopt);
// Opens the record dialog: true after a save, false for "Cancel", none when dismissed; its end shows as
// the form's does.
async::Task<std::optional<bool>> showServiceRecordDialog(ui::StatefulView& opener);

}  // namespace services_ui
