/*
 * Draws the guided setup panel and opens it in a dialog over the calling screen. Each build turns
 * the watched dashboard and lists into counts, the counts into an ordered list of steps, and the
 * steps into a progress card, a card for one step and a timeline. The view itself keeps just the
 * selected index and whether the user picked it; progress, blockers and labels are worked out
 * again from the data on each build. Controls that choose a step change that selection and leave
 * the dialog open. Buttons that lead to a record call onOpen, which closes the dialog, waits for a
 * frame and then pushes the route from the opener.
 */
#include "screens/verticals/pharmacy/screens/setup_guide.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "providers/modules/services_providers.hpp"
#include "screens/verticals/pharmacy/screens/setup_guide_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using namespace ui;

// Sits above the body in the loading, error and loaded states alike, so the guide can be closed
// before the dashboard has answered.
Node header(const std::function<void()>& onClose) {
  return Box{.padding = EdgeInsets::only(20, 16, 12, 12),
             .child = Row{.gap = 12,
                          .children = {Box{.width = 40, .height = 40, .alignment = alignment::center, .color = kGreen.withOpacity(0.12),
                                           .radius = BorderRadius::all(10), .child = Icon{.name = "local_pharmacy", .color = kGreen}},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = "Pharmacy guided setup",
                                                                                  .style = {.size = 18, .weight = 800}},
                                                                             Text{.text = "Create the records in the order pharmacy operations need them.",
                                                                                  .style = {.size = 13, .color = kSlate}}}}},
                                       IconButton{.key = "setup-guide-close", .icon = "close", .onPressed = onClose,
                                                  .tooltip = "Close setup"}}}};
}

// Done wins over blocked, as it does in effectiveActionLabel, so icon and label agree. A step can
// be both: with stock on hand but no medicine profile, the batch step is done and blocked, and
// shows "visibility" beside "Review".
std::string stepIcon(const GuideStep& step) {
  if (step.blocked && !step.done) return "add";
  return step.done ? "visibility" : "play_arrow";
}

}  // namespace

}  // namespace pharmacy

// Stores the index unchecked, since displayedStep clamps it on the next build.
void SetupGuidePanel::selectStep(int index) {
  setState([&] {
    selected_ = index;
    // From here on the panel stays on the user's step. Until this is set it follows the first
    // pending step, moving forward by itself as records appear.
    chosen_ = true;
  });
}

// Only the dashboard decides between error, placeholder and content. The lists pass through
// loadedCount into the counts and never hold the page back.
ui::Node SetupGuidePanel::build(ui::BuildContext&) {
  using namespace ui;
  using namespace pharmacy;
  const bool dark = props().dark;
  std::function<void()> onClose = props().onClose;
  std::function<void(const std::string&)> onOpen = props().onOpen;
  const auto& dashboard = watch(pharmacyDashboardProvider);
  // These are watched before the dashboard is examined, so the same providers are watched on each
  // build whichever branch follows.
  const GuideLists lists{.products = loadedCount(watch(pharmacyProductsProvider)),
                         .batches = loadedCount(watch(drugBatchesProvider)),
                         .prescribers = loadedCount(watch(prescribersProvider)),
                         .facilities = loadedCount(watch(facilitiesProvider)),
                         .prescriptions = loadedCount(watch(prescriptionsProvider)),
                         .dispensaryEntries = loadedCount(watch(dispensaryLogProvider)),
                         .pharmacyServices = loadedCount(watch(pharmacyServicesProvider)),
                         .businessServices = loadedCount(watch(allBusinessServicesProvider)),
                         .insurers = loadedCount(watch(insurersProvider)),
                         .prices = loadedCount(watch(insurerDrugPricesProvider)),
                         .authorisations = loadedCount(watch(priorAuthorizationsProvider)),
                         .claims = loadedCount(watch(insuranceClaimsProvider)),
                         .refills = loadedCount(watch(refillRequestsProvider)),
                         .controlledEntries = loadedCount(watch(controlledSubstanceLogsProvider))};
  Node body;
  if (dashboard.hasError()) {
    // Retry invalidates the dashboard provider alone, as that is the one whose error leads here.
    body = ErrorRetry{.key = "setup-guide-error", .message = withoutExceptionPrefix(dashboard.errorMessage()),
                      .onRetry = [this] { invalidate(pharmacyDashboardProvider); }};
  } else if (!dashboard.hasValue()) {
    body = Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  } else {
    const std::vector<GuideStep> steps = guideSteps(guideCounts(dashboard.value(), lists));
    const std::optional<int> pending = firstPendingStep(steps);
    const int done = doneSteps(steps);
    const int total = static_cast<int>(steps.size());
    // The index to draw, which can differ from selected_: before any choice it is the first
    // pending step while selected_ is still 0. The code below works from this value.
    const int shown = displayedStep(steps, selected_, chosen_);
    // The index is in range because displayedStep clamps it and guideSteps returns at least its
    // eleven fixed steps.
    const GuideStep& current = steps[static_cast<std::size_t>(shown)];
    // Copies the route text into the handler. The steps vector ends with this build while the
    // button lives on, so a handler holding a reference to the step would dangle.
    auto run = [onOpen](const GuideStep& step) { return [onOpen, route = step.effectiveRoute()] { onOpen(route); }; };

    // The bar divides as doubles, since integer division would give 0 until the last step is done:
    // 3 of 11 gives about 0.27. The test for a zero total keeps the division defined.
    Nodes hero{Badge{.label = "Guided setup", .color = kBlue},
               Text{.text = "Set up pharmacy records before daily operations", .style = {.size = 17, .weight = 800}},
               Text{.text = "The guide shows the next safe step so users do not reach prescription, dispensing or insurer forms before "
                            "their required records exist.",
                    .style = {.size = 13, .color = mutedText(dark)}},
               Text{.key = "setup-guide-count", .text = std::to_string(done) + " of " + std::to_string(total) + " complete",
                    .style = {.weight = 700}},
               Box{.radius = BorderRadius::all(4), .clip = true,
                   .child = LinearProgress{.value = total == 0 ? 0.0 : std::clamp(static_cast<double>(done) / total, 0.0, 1.0),
                                           .height = 8, .color = kGreen}}};
    // Absent once all steps are done. The first pending step may itself be blocked: with stock on
    // hand but no batch records, the batch step counts as done, and dispensing can come up next
    // while still needing a batch. The button then reads "Receive batch first" and leads to the
    // batches, instead of "Continue: Dispense medicines".
    if (pending) {
      const GuideStep& next = steps[static_cast<std::size_t>(*pending)];
      hero.push_back(Button{.key = "setup-guide-continue",
                            .label = next.blocked ? next.effectiveActionLabel() : "Continue: " + next.title,
                            .icon = next.blocked ? "add" : "arrow_forward",
                            .onPressed = run(next)});
    }

    // Both handlers move from the displayed index, not from selected_. If nothing was chosen and
    // index 4 is shown as pending, Next goes to 5; counting from selected_ would go to 1. The
    // enabled tests stop the moves at the first and last step.
    Nodes currentButtons{Button{.key = "setup-guide-previous", .label = "Previous", .variant = ButtonVariant::outlined,
                                .onPressed = [this, shown] { selectStep(shown - 1); }, .enabled = shown >= 1},
                         Button{.key = "setup-guide-next", .label = "Next", .variant = ButtonVariant::outlined,
                                .onPressed = [this, shown] { selectStep(shown + 1); }, .enabled = shown < total - 1},
                         Spacer{}};
    // Offered just when the user has moved away from the pending step, as it would otherwise lead
    // to the step already on show.
    if (pending && *pending != shown) {
      currentButtons.push_back(Button{.key = "setup-guide-pending", .label = "Go to next pending", .variant = ButtonVariant::text,
                                      .onPressed = [this, at = *pending] { selectStep(at); }});
    }
    currentButtons.push_back(Button{.key = "setup-guide-action", .label = current.effectiveActionLabel(), .icon = stepIcon(current),
                                    .onPressed = run(current)});
    // A finished step is not presented as blocked, even if a record it once needed is gone.
    const bool currentBlocked = current.blocked && !current.done;
    Nodes currentCard{
        Row{.gap = 8,
            .children = {Text{.key = "setup-guide-step", .text = "Step " + std::to_string(shown + 1) + " of " + std::to_string(total),
                              .style = {.size = 12, .weight = 700, .color = mutedText(dark)}},
                         Badge{.label = current.done ? "Complete" : currentBlocked ? "Needs setup first" : "Current action",
                               .color = current.done ? kGreen : currentBlocked ? kAmber : current.color}}},
        Row{.gap = 10,
            .children = {Icon{.name = current.icon, .color = current.color},
                         Expanded{.child = Text{.key = "setup-guide-title", .text = current.title, .style = {.size = 16, .weight = 700}}}}},
        Text{.text = current.description, .style = {.size = 13, .color = mutedText(dark)}}};
    // The badge above already says that setup is needed; this box names the missing record, and is
    // left out when the step carries no text for it.
    if (currentBlocked && !current.blocker.empty()) {
      currentCard.push_back(Box{.padding = EdgeInsets::all(10), .color = kAmber.withOpacity(0.1), .radius = BorderRadius::all(8),
                                .child = Text{.key = "setup-guide-blocker", .text = current.blocker, .style = {.color = kAmber}}});
    }
    currentCard.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(currentButtons)});

    Nodes timeline{Text{.text = "Recommended order", .style = {.size = 15, .weight = 700}},
                   Text{.text = "Follow the pending items from top to bottom. Each one prepares the pharmacy for the next operation.",
                        .style = {.size = 13, .color = mutedText(dark)}}};
    // The position in the list is the step's identity here: it forms the keys, feeds selectStep
    // and is compared with shown and pending.
    for (int i = 0; i < total; ++i) {
      const GuideStep& step = steps[static_cast<std::size_t>(i)];
      const bool blocked = step.blocked && !step.done;
      const Color tile = step.done ? kGreen : blocked ? kAmber : step.color;
      Nodes titleRow{Flexible{.child = Text{.text = step.title, .style = {.weight = 700}}}};
      // At most one entry reads "Next", because pending is a single index. It never meets "Done",
      // as the pending step is by definition not done.
      if (step.done) titleRow.push_back(Badge{.label = "Done", .color = kGreen});
      else if (pending && *pending == i) titleRow.push_back(Badge{.label = "Next", .color = kBlue});
      Nodes texts{Row{.gap = 8, .children = std::move(titleRow)},
                  Text{.text = step.description, .style = {.size = 12, .color = mutedText(dark)}}};
      if (blocked && !step.blocker.empty()) texts.push_back(Text{.text = step.blocker, .style = {.size = 12, .color = kAmber}});
      // A finished entry has no button of its own. Tapping it brings it into the card above, whose
      // action then reads "Review".
      if (!step.done) {
        texts.push_back(Button{.key = "setup-guide-step-" + std::to_string(i), .label = step.effectiveActionLabel(),
                               .icon = blocked ? "add" : "arrow_forward", .variant = ButtonVariant::tonal, .onPressed = run(step)});
      }
      // Two entries can be highlighted at once: the one shown in the card and the pending one,
      // when the user has browsed elsewhere.
      const bool highlighted = i == shown || (pending && *pending == i);
      // A tap on the entry just selects the step, while the button inside it leaves the guide for
      // the step's route.
      timeline.push_back(Tappable{
          .key = "setup-guide-entry-" + std::to_string(i),
          .onTap = [this, i] { selectStep(i); },
          .label = step.title,
          .child = Box{.padding = EdgeInsets::all(10),
                       .color = highlighted ? kBlue.withOpacity(0.06) : Color{},
                       .radius = BorderRadius::all(10),
                       .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                    .children = {Box{.width = 34, .height = 34, .alignment = alignment::center,
                                                     .color = tile.withOpacity(0.14), .radius = BorderRadius::all(8),
                                                     .child = Icon{.name = step.icon, .size = 18, .color = tile}},
                                                 Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(texts)}}}}}});
    }
    auto tip = [dark](const char* icon, const char* text) -> Node {
      return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Icon{.name = icon, .size = 18, .color = kBlue},
                              Expanded{.child = Text{.text = text, .style = {.size = 13, .color = mutedText(dark)}}}}};
    };
    Node tips = pharmacyCard(dark, Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = "How to use this", .style = {.size = 15, .weight = 700}},
                                                       tip("touch_app", "Use the highlighted action when setting up a new pharmacy."),
                                                       tip("link", "If a step needs another record first, the button takes you to that missing record."),
                                                       tip("tour", "Use the separate walkthrough icon when you only want a visual tour of screens.")}});
    Node timelineCard = pharmacyCard(dark, Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(timeline)});
    // The builder holds its own copies of both cards, because it may run after build has returned
    // and run again when the width changes. It copies them into the result and does not move them,
    // so a later run still finds them whole.
    Node lower = LayoutBuilder{.builder = [timelineCard, tips](BuildContext&, const Constraints& constraints) -> Node {
      // Measured inside the body's padding of 16 on each side. A panel 1120 wide leaves 1088 and
      // gets two columns; one 860 wide leaves 828 and stacks, with the tips above the timeline so
      // that the long list does not push them out of sight.
      if (constraints.maxWidth >= 920) {
        return Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.flex = 2, .child = timelineCard}, Expanded{.flex = 1, .child = tips}}};
      }
      return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {tips, timelineCard}};
    }};
    body = Scroll{.key = "setup-guide-body",
                  .padding = EdgeInsets::all(16),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {pharmacyCard(dark, Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(hero)}),
                                               pharmacyCard(dark, Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                                         .children = std::move(currentCard)}),
                                               std::move(lower)}}};
  }
  // The body takes the height left under the header and scrolls within it, so the title and the
  // close button stay in place.
  return Column{.key = "setup-guide",
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {pharmacy::header(onClose), Divider{}, Expanded{.child = std::move(body)}}};
}

async::Task<void> showPharmacySetupGuide(ui::BuildContext& opener, async::LifetimeToken alive,
                                         std::function<void(std::function<void()>)> afterFrame, bool dark) {
  // A plain pointer that does not keep the opener alive. It is followed from the frame callback,
  // and there only after the token has been checked.
  ui::BuildContext* from = &opener;
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 1120, .desktopMinWidth = 860, .desktopHeightFactor = 0.94,
                                      .mobileHeightFactor = 0.96};
  // Captures by value, so the handlers hold their own token, scheduler and pointers and do not
  // lean on this coroutine's locals.
  ui::OverlayBuilder content = [from, alive, afterFrame, dark](ui::BuildContext& guide) -> ui::Node {
    ui::BuildContext* inGuide = &guide;
    auto onOpen = [inGuide, from, alive, afterFrame](const std::string& route) {
      ui::closePopup(*inGuide);
      // The token is tested twice. Here it avoids scheduling work for an opener that is already
      // gone; inside the callback it covers an opener unmounted between the press and the frame,
      // where following the pointer would be invalid.
      if (!alive) return;
      afterFrame([from, alive, route] {
        if (!alive) return;
        // Without a router nothing is opened. The push is a task and this callback is no coroutine
        // that could await it, so it is spawned to run by itself.
        if (ui::AppRouter* router = routerOf(*from)) async::spawn(router->push(route), "setup guide route");
      });
    };
    return ui::LayoutBuilder{.builder = [inGuide, onOpen, dark](ui::BuildContext& c, const ui::Constraints& constraints) -> ui::Node {
      (void)c;
      // With a finite limit the panel fills the dialog's height, which gives the expanding body a
      // bounded space to scroll in. An infinite limit is no usable height, so none is set.
      const double height = constraints.maxHeight;
      const bool narrow = constraints.maxWidth < 700;
      return ui::Box{.height = std::isfinite(height) ? std::optional<double>(height) : std::nullopt,
                     .color = c.theme().colors.surface,
                     .radius = ui::BorderRadius::all(narrow ? 24 : 28),
                     .clip = true,
                     .child = ui::view<SetupGuidePanel>(SetupGuidePanelProps{
                         .dark = dark, .onClose = [inGuide] { ui::closePopup(*inGuide); }, .onOpen = onOpen})};
    }};
  };
  ui::OverlayBuilder scoped = withOpenerScopes(opener, std::move(content));
  co_await ui::showResponsiveDialog(opener, options, std::move(scoped));
}
