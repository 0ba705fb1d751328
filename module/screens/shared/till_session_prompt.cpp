/*
 * Builds a persistent error bar and gives it an action that pushes the session opening page.
 */
#include "screens/shared/till_session_prompt.hpp"

#include "async/task.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

void showNoTillSession(ui::BuildContext& context, std::string message) {
  ui::SnackBar bar = AppSnackBar::build(AppSnackBarType::error, std::move(message));
  bar.persistent = true;
  bar.actionLabel = "Open session";
  if (auto* page = context.find<ui::RoutePageInfo>(); page && page->router) {
    ui::AppRouter* router = page->router;
    // Captures the router, not the context, so a later press does not touch the context this call
    // was given.
    bar.onAction = [router] { async::spawn(router->push("/pos/session/open"), "opening a till session"); };
  }
  ui::hideSnackBar(context);
  ui::showSnackBar(context, std::move(bar));
}
