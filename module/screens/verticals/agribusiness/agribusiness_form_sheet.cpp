// The form sheet's entry. The sheet itself (its steps, inputs, checks and saving) is not built yet: until it
// is, opening a form shows the shared placeholder page in the dialog the sheet will use, and nothing is
// saved.

#include "screens/shared/placeholder_page.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

async::Task<std::optional<AgriRow>> showAgriForm(ui::StatefulView& opener, AgriForm form, AgriValues,
                                                 std::optional<AgriRow>) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 620, .desktopMinWidth = 460, .desktopHeightFactor = 0.9};
  ScreenRequest request{.module = ScreenModule::agribusiness, .screen = "AgriFormSheet", .route = form.title};
  ui::OverlayBuilder content = [request](ui::BuildContext&) { return placeholderPage(request); };
  co_await ui::showResponsiveDialog<AgriRow>(opener.context(), std::move(options), std::move(content));
  co_return std::nullopt;
}
