/*
 * Runs a wizard that gathers a new business's details on five pages, then creates the business and
 * sets it up. The entered values live in the screen's members, so pages can slide in and out
 * without losing them; step_ is the page asked for, position_ the point the slide has reached. The
 * launch has a fixed order: createBusiness() creates the business, finds its id, switches the
 * session to it, adds payment methods and calls switchOnModules(), which ends in leaveWizard() or
 * a retry offer. creating_, pending_ and modulesLeftOff_ decide what can be pressed and what
 * another press does.
 */
#include "screens/business/business_onboarding_screen.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "core/widgets/confirm_logout_dialog.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/services/failure_text.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace onboarding;
using namespace std::chrono_literals;

namespace {

// Nothing below refers to this object. Constructing it is what ties the screen type to its module,
// so it has to stay although it looks unused.
const ScreenRegistration<BusinessOnboardingScreen> kBusinessOnboardingScreen{ScreenModule::session};

constexpr ui::Color kPrimary = ui::Color::rgb(0x2564EB);
// On the review page the chip colour tells where a module comes from: kPrimary for core, this one
// for the industry's modules, kOptionalChip for the rest.
constexpr ui::Color kIndustryChip = ui::Color::rgb(0x7C3AED);
constexpr ui::Color kOptionalChip = ui::Color::rgb(0x10B981);
using tones::kWhite;
// Shared by the progress bar, the pages and the bottom bar, so their edges line up on a wide
// window; the header keeps the full width.
constexpr double kMaxWidth = 900;

// step_ indexes this array without a range check, in the header and in the progress line. It needs
// one entry for each step, in the order in which page() maps indexes to pages.
const char* const kTitles[] = {"Business Type", "Business Details", "Choose Modules", "Payment Methods",
                               "Review & Launch"};

// The country of the device's locale ("en_GB.UTF-8" gives "GB") when the country table knows it, else "MW".
std::string deviceCountry() {
  // GLib returns a null-terminated list in order of preference and keeps ownership of it, so
  // nothing is freed here. Entries are tried in turn: "en" has no underscore and is skipped,
  // "pt_BR" gives "BR", and a region the country table does not know moves the search on to the
  // next entry.
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    std::string_view locale(*name);
    const auto underscore = locale.find('_');
    if (underscore == std::string_view::npos) continue;
    // The underscore was found, so the start position is at most the length of the string and
    // substr cannot throw; "en_" gives an empty region, which the size check drops. Taking two
    // characters also cuts off what follows the region: "de_DE@euro" gives "DE".
    auto region = locale.substr(underscore + 1, 2);
    if (region.size() != 2) continue;
    if (auto code = countryCodeOf(region)) return *code;
  }
  return "MW";
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because std::toupper is undefined for negative values other
  // than EOF, and a plain char may be negative for bytes outside ASCII. The text is handled byte
  // by byte, so a multi-byte UTF-8 letter is not mapped to its capital.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

ui::Node sectionLabel(ui::BuildContext& context, std::string_view text) {
  return ui::Box{.padding = ui::EdgeInsets::only(4, 18, 4, 8),
                 .child = ui::Text{.text = upper(text),
                                   .style = {.size = 11, .weight = 700, .color = context.theme().colors.onSurfaceVariant,
                                             .letterSpacing = 0.8}}};
}

// A framed box of rows with thin lines between them.
ui::Node framed(ui::BuildContext& context, ui::Nodes rows) {
  const ui::Theme& theme = context.theme();
  ui::Nodes children;
  // The divider goes in front of each row but the first, so three rows become five children and a
  // single row gets no line. Callers can therefore add rows conditionally without thinking about
  // separators.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) children.push_back(ui::Divider{.space = 1});
    children.push_back(std::move(rows[i]));
  }
  // clip is needed because the rows are rectangular: without it their corners would show over the
  // rounded frame.
  return ui::Box{.color = theme.cardColor,
                 .border = ui::Border{theme.dividerColor, 1},
                 .radius = ui::BorderRadius::all(14),
                 .clip = true,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(children)}};
}

ui::Node iconCircle(std::string_view icon, ui::Color color, double size = 40) {
  // The icon takes half the diameter: 20 in the default circle of 40, 22 in the circle of 44 that
  // the industry pack uses.
  return ui::Box{.width = size, .height = size, .alignment = ui::alignment::center, .color = color.withOpacity(0.12),
                 .circle = true, .child = ui::Icon{.name = std::string(icon), .size = size * 0.5, .color = color}};
}

ui::Node reviewRow(ui::BuildContext& context, std::string_view icon, std::string_view label, std::string value) {
  const ui::Theme& theme = context.theme();
  return ui::Box{.padding = ui::EdgeInsets::symmetric(14, 10),
                 .child = ui::Row{.gap = 12,
                                  .children = {ui::Icon{.name = std::string(icon), .size = 20, .color = theme.colors.onSurfaceVariant},
                                               ui::Expanded{.child = ui::Column{
                                                                .gap = 2,
                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                .children = {ui::Text{.text = std::string(label),
                                                                                      .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                                             ui::Text{.text = std::move(value),
                                                                                      .style = {.size = 14, .weight = 600}}}}}}}};
}

ui::Node chip(std::string icon, std::string text, ui::Color color) {
  // One colour gives the whole chip: full strength for icon and text, 30% for the border and 10%
  // for the fill, so a caller picks a single accent.
  return ui::Box{.padding = ui::EdgeInsets::symmetric(10, 6),
                 .color = color.withOpacity(0.10),
                 .border = ui::Border{color.withOpacity(0.30), 1},
                 .radius = ui::BorderRadius::all(16),
                 .child = ui::Row{.gap = 6,
                                  .mainAxisSize = ui::MainAxisSize::min,
                                  .children = {ui::Icon{.name = std::move(icon), .size = 16, .color = color},
                                               ui::Text{.text = std::move(text), .style = {.size = 13, .weight = 600, .color = color}}}}};
}

std::vector<ListedBusiness> listed(const AuthState& session) {
  std::vector<ListedBusiness> out;
  // A list that was never loaded counts as no businesses. For the launch this means no ids are
  // known from before the creation.
  if (!session.tenants) return out;
  for (const auto& tenant : *session.tenants) out.push_back({tenant.id, tenant.businessName, tenant.schemaName});
  return out;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    // The separator depends on the text so far, so it appears between labels and not at the ends:
    // two keys give "A, B", one gives "A", and an empty list gives an empty string.
    if (!text.empty()) text += ", ";
    text += moduleLabel(key);
  }
  return text;
}

}  // namespace

// ---- state ----

void BusinessOnboardingScreen::initState() {
  // These are starting values, set before the user sees a page. Country and email can be changed
  // on the details page, the modules by picking a business type or by the switches.
  country_ = deviceCountry();
  const AuthState& session = read(authProvider);
  if (session.user) email_.setText(session.user->email);
  // nullopt stands for the type without an industry, the same value chooseVertical() receives from
  // the card that has no key.
  modules_ = verticalDefaults(std::nullopt);
}

// Stops the running slide so that onSlide() is not called, and does not call setState, once the
// screen is gone.
void BusinessOnboardingScreen::dispose() { slide_.stop(); }

void BusinessOnboardingScreen::chooseVertical(const std::optional<std::string>& key) {
  // The type and its modules change in one setState, so no frame shows a new type with the old
  // modules. The set is replaced rather than merged: picking a type starts again from its
  // defaults, whatever had been switched by hand on the modules page.
  setState([&] {
    industry_ = key;
    modules_ = verticalDefaults(key);
  });
}

void BusinessOnboardingScreen::setModuleEnabled(const std::string& key, bool enabled) {
  // The qualification is needed: inside the class the bare name finds this method, not the
  // function in the namespace. That function receives the whole set, not just the one key.
  setState([&] { onboarding::setModuleEnabled(modules_, key, enabled); });
}

void BusinessOnboardingScreen::showError(std::string message) {
  // Only stores the text. bottomBar() draws it, and only on the last step, so a message set here
  // stays hidden on the earlier pages; the next launch clears it.
  setState([&] { error_ = std::move(message); });
}

void BusinessOnboardingScreen::go(const std::string& location) {
  // Does nothing when the screen is not shown inside a router page. The router is looked up on
  // each call rather than kept in a member.
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go(location);
}

// ---- moving between steps ----

void BusinessOnboardingScreen::onSlide(double t) {
  // Blends from where the slide began to the step asked for. From page 1 to 2 at an eased value of
  // 0.5 this gives 1 + (2 - 1) * 0.5 = 1.5; turning back to 1 from there gives 1.5 + (1 - 1.5) *
  // 0.5 = 1.25 at the same value.
  setState([&] { position_ = slideFrom_ + (step_ - slideFrom_) * ui::applyCurve(ui::Curve::easeInOut, t); });
}

void BusinessOnboardingScreen::goToStep(int step) {
  // The slide starts from position_, not from the old step_, so a press in the middle of a slide
  // goes on from the place on screen instead of jumping. step_ changes at once, so title, progress
  // and buttons are ahead of the moving pages.
  setState([&] {
    slideFrom_ = position_;
    step_ = step;
  });
  // Started after the state above is set, because onSlide() computes from slideFrom_ and step_ and
  // would otherwise begin with the previous slide's values.
  slide_.start(kPageSlide);
}

void BusinessOnboardingScreen::next() {
  // Only the details page checks typed text. Name and email must be more than blanks and the email
  // must contain an "@"; phone and address may stay empty.
  if (step_ == 1) {
    const bool nameBlank = trimView(name_.text()).empty();
    const bool emailBlank = trimView(email_.text()).empty();
    // Both errors are worked out before the return, so both fields are marked in one go, and a
    // corrected field loses its mark. An empty string means no error: "  " gives "Required", "bob"
    // gives "Enter a valid email", and "bob@x" clears it.
    setState([&] {
      nameError_ = nameBlank ? "Required" : "";
      emailError_ = emailBlank ? "Required" : (email_.text().find('@') == std::string::npos ? "Enter a valid email" : "");
    });
    if (!nameError_.empty() || !emailError_.empty()) return;
  }
  // For agribusiness the chosen type alone is not enough: at least one focus area must be in the
  // set. Other industries and the general type pass this step with whatever is switched on.
  if (step_ == 2 && industry_ == "agribusiness" &&
      std::none_of(modules_.begin(), modules_.end(), [](const std::string& k) { return AgribusinessSubmoduleKeys::isSubmodule(k); })) {
    ui::showSnackBar(context(), {.message = "Select at least one agribusiness focus area.", .duration = 4s});
    return;
  }
  // The bound keeps step_ within kTitles and the page range, since neither checks the index.
  if (step_ < kTotalSteps - 1) goToStep(step_ + 1);
}

void BusinessOnboardingScreen::back() {
  // Looks at creating_ but not at modulesLeftOff_; that state is kept out by the callers, with a
  // disabled arrow in the header, an early return in leaveByBack() and no back button in the
  // bottom bar.
  if (step_ > 0 && !creating_) goToStep(step_ - 1);
}

void BusinessOnboardingScreen::cancelOnboarding() {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  // Prefers returning to the page that opened the wizard. The routes below serve the case where
  // the wizard is the first page in the router and there is nothing to pop.
  if (page->router->canPop()) {
    page->router->pop();
    return;
  }
  const AuthState& session = read(authProvider);
  // Without a current business there is no home to go to, so the user chooses one from the list.
  if (!session.currentTenant) {
    page->router->go("/auth/tenant-selection");
    return;
  }
  // The pointers refer into the session state and are used within this call, with no suspension in
  // between. The user may be absent, which is passed on as a null pointer.
  page->router->go(BusinessHome::routeForTenantAccess(&*session.currentTenant, session.user ? &*session.user : nullptr,
                                                      read(activeBusinessModuleKeysProvider)));
}

async::Task<void> BusinessOnboardingScreen::confirmLogout() {
  // Taken before the dialog opens, because the wizard may be gone by the time it is answered or
  // the sign-out has finished; go() uses the screen's context and must not run then.
  const auto alive = lifetime();
  // The leading :: reaches the shared dialog function. Without it the name would find this member,
  // which takes no arguments.
  auto asked = ::confirmLogout(context(), "You will be logged out.", "", "Cancel setup?", "Stay");
  const bool leave = co_await std::move(asked);
  if (!alive || !leave) co_return;
  co_await read(authProvider.notifier()).logout();
  if (alive) go("/auth/login");
}

// ---- frame ----

ui::Node BusinessOnboardingScreen::build(ui::BuildContext& context) {
  const AuthState& session = watch(authProvider);
  // Decides the way out on the first step: with a business to return to the wizard can be
  // cancelled, without one the only exit offered is signing out. header() and the leave guard get
  // the same value, so button and back action agree.
  const bool hasBusinesses = session.currentTenant.has_value() || (session.tenants && !session.tenants->empty());
  const ui::Theme& theme = context.theme();
  ui::Node page = ui::Box{.color = theme.scaffoldBackground,
                          .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                              .children = {header(context, hasBusinesses),
                                                           ui::Center{.child = ui::Box{.width = ui::infinity,
                                                                                       .maxWidth = kMaxWidth,
                                                                                       .child = progressBar(context)}},
                                                           ui::Expanded{.child = ui::Center{.child = ui::Box{
                                                                            .width = ui::infinity,
                                                                            .maxWidth = kMaxWidth,
                                                                            .child = pages(context)}}},
                                                           bottomBar(context)}}};
  // Escape and the back action do what the header's button does: a step back, the way out of the wizard,
  // or nothing while the business is being made.
  return ui::LeaveGuard{.mayLeave = [this, hasBusinesses] { return async::ready(leaveByBack(hasBusinesses)); },
                        .child = std::move(page)};
}

bool BusinessOnboardingScreen::leaveByBack(bool hasBusinesses) {
  // With modulesLeftOff_ set the business already exists, so a return to the earlier pages could
  // no longer change what was created. The two buttons in the bottom bar are then the ways on.
  if (creating_ || modulesLeftOff_) return false;
  if (step_ > 0) {
    back();
  } else if (hasBusinesses) {
    cancelOnboarding();
  } else {
    async::spawn(confirmLogout(), "onboarding sign-out");
  }
  // The answer is false on every path: whatever leaving is due has been started by the calls
  // above, so the guard must not let the page go a second time.
  return false;
}

ui::Node BusinessOnboardingScreen::header(ui::BuildContext&, bool hasBusinesses) {
  ui::Node leading;
  // The same three-way choice as in leaveByBack(). Modules can be left off only after a launch
  // from the last step, so of the three buttons just the back arrow has to look at
  // modulesLeftOff_.
  if (step_ > 0) {
    leading = ui::IconButton{.key = "onboarding-back-arrow", .icon = "arrow_back",
                             .onPressed = [this] { back(); }, .enabled = !creating_ && !modulesLeftOff_, .tooltip = "Back"};
  } else if (hasBusinesses) {
    leading = ui::IconButton{.key = "onboarding-cancel", .icon = "close", .onPressed = [this] { cancelOnboarding(); },
                             .enabled = !creating_, .tooltip = "Cancel"};
  } else {
    leading = ui::IconButton{.key = "onboarding-logout-button", .icon = "logout",
                             .onPressed = [this] { async::spawn(confirmLogout(), "onboarding sign-out"); },
                             .enabled = !creating_, .tooltip = "Logout"};
  }
  return ui::Box{.padding = ui::EdgeInsets::only(8, 8, 16, 4),
                 .child = ui::Row{.gap = 12,
                                  .children = {std::move(leading), AppLogo{.height = 26, .width = 78},
                                               ui::Expanded{.child = ui::Text{.text = kTitles[step_],
                                                                              .style = {.size = 18, .weight = 700},
                                                                              .maxLines = 1}}}}};
}

ui::Node BusinessOnboardingScreen::progressBar(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  ui::Nodes segments;
  for (int i = 0; i < kTotalSteps; ++i) {
    // Segments up to and including the current step are coloured: with step_ at 2, segments 0, 1
    // and 2 are, and the line below says step 3. The key by index lets each segment keep its
    // identity between builds and animate its colour.
    segments.push_back(ui::Expanded{.child = ui::AnimatedBox{
                                        .key = "onboarding-progress-" + std::to_string(i),
                                        .duration = 300ms,
                                        .height = 4.0,
                                        .color = i <= step_ ? kPrimary : theme.dividerColor,
                                        .radius = ui::BorderRadius::all(2)}});
  }
  const ui::TextStyle small{.size = 12, .color = theme.colors.onSurfaceVariant};
  return ui::Box{
      .padding = ui::EdgeInsets::symmetric(20, 6),
      .child = ui::Column{.gap = 6,
                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .mainAxisSize = ui::MainAxisSize::min,
                          .children = {ui::Row{.gap = 6, .children = std::move(segments)},
                                       ui::Row{.children = {ui::Text{.text = "Step " + std::to_string(step_ + 1) + " of " +
                                                                             std::to_string(kTotalSteps),
                                                                     .style = small},
                                                            ui::Spacer{},
                                                            ui::Text{.text = kTitles[step_], .style = small}}}}}};
}

ui::Node BusinessOnboardingScreen::pages(ui::BuildContext&) {
  return ui::LayoutBuilder{.builder = [this](ui::BuildContext& context, const ui::Constraints& constraints) -> ui::Node {
    const double width = constraints.maxWidth;
    ui::Nodes shown;
    // Builds just the pages that touch the view. At rest on page 2 floor and ceil are both 2 and
    // one page is built; at 1.5 they are 1 and 2, so two are. The loop's bounds keep the index
    // within the existing pages.
    const int first = static_cast<int>(std::floor(position_));
    const int last = static_cast<int>(std::ceil(position_));
    for (int i = std::max(0, first); i <= std::min(kTotalSteps - 1, last); ++i) {
      // The offset is the distance from position_ in page widths. With a width of 800 and
      // position_ at 1.5, page 1 sits at -400 and page 2 at 400, each half visible, and the clip
      // on the box hides the rest.
      shown.push_back(ui::Positioned{.key = "onboarding-page-" + std::to_string(i),
                                     .left = (i - position_) * width,
                                     .top = 0,
                                     .bottom = 0,
                                     .width = width,
                                     .child = page(context, i)});
    }
    return ui::Box{.clip = true, .child = ui::Stack{.fit = ui::StackFit::expand, .clip = true, .children = std::move(shown)}};
  }};
}

ui::Node BusinessOnboardingScreen::page(ui::BuildContext& context, int index) {
  ui::Node content;
  // The order must match kTitles. The last page is the default branch, so a page added at the end
  // needs a case of its own before it.
  switch (index) {
    case 0: content = step1(context); break;
    case 1: content = step2(context); break;
    case 2: content = step3(context); break;
    case 3: content = step4(context); break;
    default: content = step5(context); break;
  }
  // The key differs by page, so the two scroll views shown during a slide are not taken for one
  // another.
  return ui::Scroll{.key = "onboarding-scroll-" + std::to_string(index), .padding = ui::EdgeInsets::all(20),
                    .child = std::move(content)};
}

ui::Node BusinessOnboardingScreen::bottomBar(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const bool last = step_ == kTotalSteps - 1;
  ui::Nodes rows;
  // An error from an earlier launch can still be stored while the user is back on another page; it
  // shows up again only on the last step, next to the button it belongs to.
  if (last && error_) {
    rows.push_back(ui::Text{.key = "onboarding-error", .text = *error_, .style = {.size = 13, .color = theme.colors.error}});
  }
  ui::Nodes buttons;
  // Once the business exists but some modules are off, launching again would be wrong, so these
  // two buttons replace both Back and Launch: go on without the modules, or try those modules
  // again.
  if (modulesLeftOff_) {
    buttons.push_back(ui::Spacer{});
    buttons.push_back(ui::Button{.key = "onboarding-continue-without", .label = "Continue without them",
                                 .variant = ui::ButtonVariant::outlined, .onPressed = [this] { leaveWizard(); },
                                 .enabled = !creating_});
    // Copied for the button's callback, because the member is reset or replaced when a retry ends
    // and the callback must not refer into it.
    const std::vector<std::string> keys = *modulesLeftOff_;
    buttons.push_back(ui::Button{.key = "onboarding-retry-modules", .label = creating_ ? "Retrying..." : "Retry",
                                 .icon = "refresh",
                                 .onPressed = [this, keys] { async::spawn(switchOnModules(keys), "module switch-on"); },
                                 .enabled = !creating_, .loading = creating_});
  } else {
    if (step_ == 0) {
      buttons.push_back(ui::Spacer{});
    } else {
      buttons.push_back(ui::Button{.key = "onboarding-back", .label = "Back", .variant = ui::ButtonVariant::outlined,
                                   .onPressed = [this] { back(); }, .enabled = !creating_});
      buttons.push_back(ui::Spacer{});
    }
    if (!last) {
      // Needs no creating_ check: a launch starts from the last step, back() refuses to leave that
      // step while it runs, and this button is not built there.
      buttons.push_back(ui::Button{.key = "onboarding-continue", .label = "Continue", .icon = "arrow_forward",
                                   .onPressed = [this] { next(); }});
    } else {
      buttons.push_back(ui::Button{.key = "onboarding-launch",
                                   .label = creating_ ? "Creating..." : "Launch Business",
                                   .icon = creating_ ? "" : "rocket_launch",
                                   .onPressed = [this] { async::spawn(createBusiness(), "business creation"); },
                                   .enabled = !creating_,
                                   .loading = creating_});
    }
  }
  rows.push_back(ui::Row{.gap = 12, .children = std::move(buttons)});
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {ui::Divider{.space = 1},
                                 ui::Center{.child = ui::Box{.padding = ui::EdgeInsets::symmetric(20, 12),
                                                             .width = ui::infinity,
                                                             .maxWidth = kMaxWidth,
                                                             .child = ui::Column{.gap = 8,
                                                                                 .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                                                 .children = std::move(rows)}}}}};
}

// ---- step 1: business type ----

ui::Node BusinessOnboardingScreen::step1(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  return ui::Column{
      .gap = 8,
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {
          ui::Text{.text = "What kind of business are you setting up?", .style = {.size = 20, .weight = 700}},
          ui::Text{.text = "Choose the type that best matches your business. This pre-configures the right tools for you.",
                   .style = {.size = 14, .color = theme.colors.onSurfaceVariant}},
          ui::SizedBox{.height = 8},
          ui::LayoutBuilder{.builder = [this](ui::BuildContext& inner, const ui::Constraints& constraints) -> ui::Node {
            const double width = constraints.maxWidth;
            const int perRow = cardsPerRow(width);
            // The gaps are taken off before the width is shared out: three cards in 860 give (860
            // - 2 * 12) / 3 = 278.67, rounded down to 278. Rounding down matters, since cards
            // whose sum is slightly over the width would push the last one to the next line.
            const double cardWidth = std::floor((width - (perRow - 1) * 12.0) / perRow);
            ui::Nodes cards;
            for (const auto& option : verticals()) cards.push_back(verticalCard(inner, option, cardWidth));
            return ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)};
          }},
      }};
}

ui::Node BusinessOnboardingScreen::verticalCard(ui::BuildContext& context, const VerticalOption& option, double width) {
  const ui::Theme& theme = context.theme();
  // An owned copy for the tap callback, which outlives this build. An option without a key stays
  // nullopt instead of becoming an empty string, because industry_ marks the general type that
  // way.
  const std::optional<std::string> key = option.key ? std::optional<std::string>(std::string(*option.key)) : std::nullopt;
  // Compares two optionals: two empty ones are equal, so the general card is marked when no
  // industry is set, and an empty one never equals an industry's key.
  const bool selected = key == industry_;
  const ui::Color accent = option.accent;
  // The tick is built for unselected cards too, with opacity 0 at the same size, so it can fade in
  // and out and the row keeps its layout.
  ui::Node check = ui::AnimatedBox{
      .duration = 150ms,
      .width = 22.0,
      .height = 22.0,
      .color = selected ? accent : ui::Color{},
      .opacity = selected ? 1.0 : 0.0,
      .radius = ui::BorderRadius::all(11),
      .child = ui::Center{.child = ui::Icon{.name = "check", .size = 14, .color = kWhite}}};
  return ui::Tappable{
      .key = "vertical-" + std::string(option.key.value_or("general")),
      .onTap = [this, key] { chooseVertical(key); },
      .label = std::string(option.title),
      .hoverColor = accent.withOpacity(0.04),
      .radius = ui::BorderRadius::all(14),
      .child = ui::Box{
          .padding = ui::EdgeInsets::all(14),
          .width = width,
          .color = selected ? accent.withOpacity(theme.isDark() ? 0.18 : 0.07) : theme.cardColor,
          .border = selected ? ui::Border{accent, 2} : ui::Border{theme.dividerColor, 1},
          .radius = ui::BorderRadius::all(14),
          .shadows = selected ? std::vector<ui::Shadow>{ui::Shadow{.color = accent.withOpacity(0.18), .offset = {0, 4}, .blur = 12}}
                              : std::vector<ui::Shadow>{},
          .child = ui::Column{
              .gap = 8,
              .mainAxisSize = ui::MainAxisSize::min,
              .children = {
                  ui::Row{.children = {ui::Box{.width = 40, .height = 40, .alignment = ui::alignment::center,
                                               .color = accent.withOpacity(0.12), .radius = ui::BorderRadius::all(10),
                                               .child = ui::Icon{.name = std::string(option.icon), .size = 22, .color = accent}},
                                       ui::Spacer{}, std::move(check)}},
                  ui::Text{.text = std::string(option.title),
                           .style = {.size = 14, .weight = 700, .color = selected ? accent : theme.colors.onSurface},
                           .maxLines = 1},
                  ui::Text{.text = std::string(option.description),
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                           .maxLines = 3},
              }}}};
}

ui::Node BusinessOnboardingScreen::verticalBadge(ui::BuildContext&) {
  // Reads the option from the chosen industry on each build, so the badge on the later pages
  // follows a change made on the first one.
  const VerticalOption& option = activeVertical();
  return ui::Align{.alignment = ui::alignment::centerLeft,
                   .child = ui::Box{.key = "onboarding-vertical-badge",
                                    .padding = ui::EdgeInsets::symmetric(12, 6),
                                    .color = option.accent.withOpacity(0.12),
                                    .radius = ui::BorderRadius::all(16),
                                    .child = ui::Row{.gap = 6,
                                                     .mainAxisSize = ui::MainAxisSize::min,
                                                     .children = {ui::Icon{.name = std::string(option.icon), .size = 16, .color = option.accent},
                                                                  ui::Text{.text = std::string(option.title),
                                                                           .style = {.size = 13, .weight = 600, .color = option.accent}}}}}};
}

// ---- step 2: business details ----

ui::Node BusinessOnboardingScreen::step2(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const Country* country = countryOf(country_);
  // countryOf() gives null for a code it does not know; the phone hint then falls back to a bare
  // plus sign, and the line about currency and time zone is left out.
  const std::string phoneHint = country ? country->phoneHint() : "+...";
  ui::Nodes location{ui::Box{.padding = ui::EdgeInsets::all(12),
                             .child = CountryDropdownField{.key = "onboarding-country",
                                                           .value = country_,
                                                           .onChanged = [this](const std::string& code) {
                                                             setState([&] { country_ = code; });
                                                           },
                                                           .labelText = "Country"}}};
  // Stands between the country field and the address, so it is added here, before the address box,
  // and follows the chosen country on the next build.
  if (country) {
    location.push_back(ui::Box{.padding = ui::EdgeInsets::symmetric(14, 8),
                               .child = ui::Text{.key = "onboarding-prices-line",
                                                 .text = "Prices in " + std::string(country->currencyCode) + " · " +
                                                         std::string(country->timeZone) + " time · Sales tax off by default",
                                                 .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}});
  }
  location.push_back(ui::Box{.padding = ui::EdgeInsets::all(12),
                             .child = ui::TextField{.key = "onboarding-address", .controller = &address_, .label = "Address",
                                                    .hint = "Street, area or city", .prefixIcon = "location_on",
                                                    .multiline = true, .minLines = 2, .maxLines = 2}});
  // Wraps a text field in the padding that the other rows of a frame have. The return type is
  // spelled out so that the result is a ui::Node, which the list given to framed() consists of.
  auto field = [](ui::TextField props) -> ui::Node { return ui::Box{.padding = ui::EdgeInsets::all(12), .child = std::move(props)}; };
  return ui::Column{
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {
          verticalBadge(context),
          sectionLabel(context, "Business Identity"),
          framed(context, {field({.key = "onboarding-name", .controller = &name_, .label = "Business Name",
                                  .hint = "e.g. Bluestone Grocery", .error = nameError_, .prefixIcon = "business",
                                  .action = ui::TextInputAction::next}),
                           field({.key = "onboarding-email", .controller = &email_, .label = "Business Email",
                                  .hint = "hello@yourbusiness.com", .error = emailError_, .prefixIcon = "email",
                                  .action = ui::TextInputAction::next}),
                           field({.key = "onboarding-phone", .controller = &phone_, .label = "Phone Number",
                                  .hint = phoneHint, .prefixIcon = "phone", .action = ui::TextInputAction::next})}),
          sectionLabel(context, "Location"),
          framed(context, std::move(location)),
      }};
}

// ---- step 3: modules ----

ui::Node BusinessOnboardingScreen::moduleTile(ui::BuildContext& context, const ModuleChoice& module) {
  const ui::Theme& theme = context.theme();
  // An owned string, since the switch's callback keeps it after this build and passes it to
  // setModuleEnabled().
  const std::string key(module.key);
  // The switch has no state of its own: it shows whether the key is in modules_, so a change made
  // elsewhere, such as picking another business type, is visible here too.
  const bool on = modules_.contains(key);
  return ui::Box{.padding = ui::EdgeInsets::symmetric(14, 10),
                 .child = ui::Row{.gap = 12,
                                  .children = {iconCircle(module.icon, on ? kPrimary : theme.colors.onSurfaceVariant),
                                               ui::Expanded{.child = ui::Column{
                                                                .gap = 2,
                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                .children = {ui::Text{.text = std::string(module.label), .style = {.size = 14, .weight = 600}},
                                                                             ui::Text{.text = std::string(module.description),
                                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                               ui::Switch{.key = "module-" + key, .value = on,
                                                          .onChanged = [this, key](bool value) { setModuleEnabled(key, value); }}}}};
}

ui::Node BusinessOnboardingScreen::agribusinessTile(ui::BuildContext& context, const AgribusinessSubmoduleSpec& area) {
  const ui::Theme& theme = context.theme();
  const std::string key(area.key);
  // Focus areas are kept in the same set as the ordinary modules, which is why next() has to pick
  // them out with isSubmodule() to count them. An area that is off loses its colour.
  const bool on = modules_.contains(key);
  return ui::Box{.padding = ui::EdgeInsets::symmetric(14, 10),
                 .child = ui::Row{.gap = 12,
                                  .children = {iconCircle(area.icon, on ? area.color : theme.colors.onSurfaceVariant),
                                               ui::Expanded{.child = ui::Column{
                                                                .gap = 2,
                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                .children = {ui::Text{.text = std::string(area.title), .style = {.size = 14, .weight = 600}},
                                                                             ui::Text{.text = std::string(area.description),
                                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                             ui::Text{.text = std::string(area.integrationNote),
                                                                                      .style = {.size = 11, .color = theme.colors.onSurfaceVariant.withOpacity(0.8)}}}}},
                                               ui::Switch{.key = "module-" + key, .value = on,
                                                          .onChanged = [this, key](bool value) { setModuleEnabled(key, value); }}}}};
}

ui::Node BusinessOnboardingScreen::step3(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const ui::TextStyle note{.size = 13, .color = theme.colors.onSurfaceVariant};
  const VerticalOption& vertical = activeVertical();
  ui::Nodes parts{verticalBadge(context), ui::SizedBox{.height = 8},
                  ui::Text{.text = "Select the features your business needs.", .style = note},
                  sectionLabel(context, "Core - always included")};
  ui::Nodes core;
  // Core modules get a lock instead of a switch and are not looked up in modules_: no control on
  // this page can turn them off.
  for (const auto& module : coreModules()) {
    core.push_back(ui::Box{.padding = ui::EdgeInsets::symmetric(14, 10),
                           .child = ui::Row{.gap = 12,
                                            .children = {iconCircle(module.icon, kPrimary),
                                                         ui::Expanded{.child = ui::Column{
                                                                          .gap = 2,
                                                                          .mainAxisSize = ui::MainAxisSize::min,
                                                                          .children = {ui::Text{.text = std::string(module.title), .style = {.size = 14, .weight = 600}},
                                                                                       ui::Text{.text = std::string(module.description),
                                                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                         ui::Icon{.name = "lock", .size = 18, .color = theme.colors.onSurfaceVariant}}}});
  }
  parts.push_back(framed(context, std::move(core)));

  // The general type has no pack, so this section is built only when an industry is set; the focus
  // areas inside it belong to agribusiness alone.
  if (industry_) {
    parts.push_back(sectionLabel(context, "Industry Pack - included with your vertical"));
    parts.push_back(framed(
        context,
        {ui::Box{.key = "onboarding-pack-tile",
                 .padding = ui::EdgeInsets::all(14),
                 .child = ui::Row{.gap = 12,
                                  .children = {iconCircle(vertical.icon, vertical.accent, 44),
                                               ui::Expanded{.child = ui::Column{
                                                                .gap = 2,
                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                .children = {ui::Text{.text = std::string(vertical.title) + " Pack",
                                                                                      .style = {.size = 14, .weight = 700, .color = vertical.accent}},
                                                                             ui::Text{.text = std::string(vertical.description),
                                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                      .maxLines = 2}}}},
                                               chip("check", "Included", vertical.accent)}}}}));
    if (industry_ == "agribusiness") {
      parts.push_back(sectionLabel(context, "Agribusiness focus areas"));
      parts.push_back(ui::Text{.text = "Activate only the agribusiness processes this business actually runs. You can add "
                                       "more later from Business Modules.",
                               .style = note});
      parts.push_back(ui::SizedBox{.height = 8});
      ui::Nodes areas;
      for (const auto& area : agribusinessSubmodules()) areas.push_back(agribusinessTile(context, area));
      parts.push_back(framed(context, std::move(areas)));
    }
  }
  // Separate from the industry section above, because what counts here is whether the option lists
  // add-ons. An option with none gets neither the heading nor an empty frame.
  if (!vertical.addOns.empty()) {
    const bool hotel = industry_ == "hospitality";
    parts.push_back(sectionLabel(context, hotel ? "What else does the property run?" : "Does it also run..."));
    // The std::string at the front makes the following + operators join text, since two literals
    // cannot be added. For a hotel the sentence ends "one set of books, and guests can charge them
    // to their room.", otherwise "one set of books."
    parts.push_back(ui::Text{.text = std::string("They run inside this business - one stock, one till, one set of books") +
                                     (hotel ? ", and guests can charge them to their room" : "") + ".",
                             .style = note});
    parts.push_back(ui::SizedBox{.height = 8});
    ui::Nodes addOns;
    // Walks the full add-on table and keeps the entries the vertical names, so the tiles appear in
    // the table's order and not in the vertical's. A key that the table lacks gives no tile.
    for (const auto& module : industryAddOns()) {
      if (std::find(vertical.addOns.begin(), vertical.addOns.end(), module.key) != vertical.addOns.end()) {
        addOns.push_back(moduleTile(context, module));
      }
    }
    parts.push_back(framed(context, std::move(addOns)));
  }
  parts.push_back(sectionLabel(context, "Optional - enable what you need"));
  ui::Nodes optional;
  for (const auto& module : optionalModules()) optional.push_back(moduleTile(context, module));
  parts.push_back(framed(context, std::move(optional)));
  parts.push_back(ui::SizedBox{.height = 12});
  parts.push_back(ui::Text{.text = "You can always change these later in Settings - Business Modules.", .style = note});
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(parts)};
}

// ---- step 4: payment methods ----

ui::Node BusinessOnboardingScreen::step4(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  // Cash and Card are plain rows without a control. They are not entries in payments_, so the
  // review page adds them by hand and the launch sends no request for them on account of this
  // page.
  ui::Nodes parts{sectionLabel(context, "Payment methods"),
                  ui::Text{.text = "Cash and Card are included by default. Add the other methods your business accepts. "
                                   "These options are set up for manual recording at the till, not live customer payments.",
                           .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                  ui::SizedBox{.height = 12},
                  framed(context, {reviewRow(context, "payments", "Cash", "Included by default"),
                                   reviewRow(context, "credit_card", "Card", "Included by default")}),
                  sectionLabel(context, "Add other methods")};
  ui::Nodes cards;
  for (const auto& method : paymentMethods()) {
    const std::string key(method.key);
    const bool on = payments_.contains(key);
    // Takes the wanted state instead of flipping the present one, so inserting a key already there
    // or erasing one that is not changes nothing. The key is captured by value because the
    // callback outlives the loop.
    auto toggle = [this, key](bool value) {
      setState([&] {
        if (value) {
          payments_.insert(key);
        } else {
          payments_.erase(key);
        }
      });
    };
    // The card and its checkbox share one callback: the checkbox passes its new value, while a tap
    // on the card passes the opposite of what this build showed.
    cards.push_back(ui::Tappable{
        .key = "payment-card-" + key,
        .onTap = [toggle, on] { toggle(!on); },
        .label = std::string(method.name),
        .radius = ui::BorderRadius::all(12),
        .child = ui::Box{
            .padding = ui::EdgeInsets::symmetric(12, 10),
            .color = on ? kPrimary.withOpacity(theme.isDark() ? 0.16 : 0.06) : theme.cardColor,
            .border = on ? ui::Border{kPrimary, 1.5} : ui::Border{theme.dividerColor, 1},
            .radius = ui::BorderRadius::all(12),
            .child = ui::Row{.gap = 12,
                             .children = {ui::Checkbox{.key = "payment-" + key, .value = on, .onChanged = toggle},
                                          ui::Expanded{.child = ui::Column{
                                                           .gap = 2,
                                                           .mainAxisSize = ui::MainAxisSize::min,
                                                           .children = {ui::Text{.text = std::string(method.name), .style = {.size = 14, .weight = 600}},
                                                                        ui::Text{.text = paymentMethodTypeLabel(method.methodType) + " · Manual till entry",
                                                                                 .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                          ui::Icon{.name = std::string(method.icon), .size = 22, .color = theme.colors.onSurfaceVariant}}}}});
  }
  parts.push_back(ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                             .mainAxisSize = ui::MainAxisSize::min, .children = std::move(cards)});
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(parts)};
}

// ---- step 5: review ----

ui::Node BusinessOnboardingScreen::step5(ui::BuildContext& context) {
  const VerticalOption& vertical = activeVertical();
  // The review shows trimmed text, and empty values are handled one by one: the name becomes "Your
  // Business", the phone "-", the address row is dropped, and a country missing from the table
  // appears as its code.
  const std::string name(trimView(name_.text()));
  const Country* country = countryOf(country_);
  const std::string phone(trimView(phone_.text()));
  const std::string address(trimView(address_.text()));

  ui::Nodes contact{reviewRow(context, "email", "Email", std::string(trimView(email_.text()))),
                    reviewRow(context, "phone", "Phone", phone.empty() ? "-" : phone),
                    reviewRow(context, "flag", "Country", country ? std::string(country->name) : country_)};
  if (!address.empty()) contact.push_back(reviewRow(context, "location_on", "Address", address));

  // The two default methods come first and are not in payments_, so without these chips the review
  // would list fewer methods than the page before promised.
  ui::Nodes payChips{chip("payments", "Cash", kPrimary), chip("payments", "Card", kPrimary)};
  for (const auto& method : chosenPaymentMethods(payments_)) payChips.push_back(chip("payments", std::string(method.name), kPrimary));
  // Taken before the chips are moved into the Wrap below, after which the vector can no longer be
  // counted. Two added methods give 2 + 2 = 4.
  const std::size_t methodCount = payChips.size();

  // Goes through the industry as well as the set, because each label says whether it belongs to
  // the industry; that flag picks the chip's colour below.
  const auto labels = enabledModuleLabels(industry_, modules_);
  ui::Nodes moduleChips;
  for (const auto& module : coreModules()) moduleChips.push_back(chip(std::string(module.icon), std::string(module.title), kPrimary));
  for (const auto& label : labels) moduleChips.push_back(chip(label.icon, label.label, label.industry ? kIndustryChip : kOptionalChip));

  return ui::Column{
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {
          ui::Box{.key = "onboarding-review-header",
                  .padding = ui::EdgeInsets::all(20),
                  .radius = ui::BorderRadius::all(16),
                  .gradient = ui::Gradient{.colors = {vertical.accent, vertical.accent.withOpacity(0.75)}, .end = {1, 1}},
                  .child = ui::Row{.gap = 16,
                                   .children = {ui::Box{.width = 56, .height = 56, .alignment = ui::alignment::center,
                                                        .color = kWhite.withOpacity(0.2), .circle = true,
                                                        .child = ui::Icon{.name = std::string(vertical.icon), .size = 28, .color = kWhite}},
                                                ui::Expanded{.child = ui::Column{
                                                                 .gap = 6,
                                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                                 .children = {ui::Text{.text = name.empty() ? "Your Business" : name,
                                                                                       .style = {.size = 22, .weight = 700, .color = kWhite},
                                                                                       .maxLines = 2},
                                                                              ui::Box{.padding = ui::EdgeInsets::symmetric(10, 3),
                                                                                      .color = kWhite.withOpacity(0.2),
                                                                                      .radius = ui::BorderRadius::all(10),
                                                                                      .child = ui::Text{.text = std::string(vertical.title),
                                                                                                        .style = {.size = 12, .color = kWhite}}}}}}}}},
          sectionLabel(context, "Contact & Location"),
          framed(context, std::move(contact)),
          sectionLabel(context, "Payment methods (" + std::to_string(methodCount) + ")"),
          ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(payChips)},
          sectionLabel(context, "Modules (" + std::to_string(3 + labels.size()) + " enabled)"),
          ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(moduleChips)},
      }};
}

// ---- the launch ----

async::Task<void> BusinessOnboardingScreen::createBusiness() {
  // The button is disabled while a launch runs, but that takes effect with the next build, so a
  // second call before then is stopped here.
  if (creating_) co_return;
  // This token, the container and the notifier are fetched before the first suspension. After a
  // co_await the screen may be destroyed, and then neither these calls nor any member can be used,
  // which is why an alive check follows the waits below.
  const auto alive = lifetime();
  state::Container& store = container();
  AuthNotifier& auth = read(authProvider.notifier());
  // Clears the last error along with setting the flag, so an old message does not stand beside a
  // running launch.
  setState([&] {
    creating_ = true;
    error_.reset();
  });
  try {
    CreatedBusinessLookup lookup;
    if (pending_) {
      // The business was made by an earlier press whose set-up outlasted the polling: look for it in a fresh
      // list instead of making a second one.
      co_await auth.refreshTenants();
      if (!alive) co_return;
      lookup = *pending_;
    } else {
      lookup.name = std::string(trimView(name_.text()));
      // The ids must be recorded before createTenant() runs. Afterwards the session's list may
      // already hold the new business, which could then not be told from an older one of the same
      // name.
      for (const auto& business : listed(read(authProvider))) lookup.idsBefore.insert(business.id);
      BusinessDetails details{.name = name_.text(), .email = email_.text(), .phone = phone_.text(),
                              .address = address_.text(), .country = country_, .industry = industry_};
      nlohmann::json payload = creationPayload(details);
      // Pressed again after a lost answer, the same business goes under the first press's key.
      const KeyedCreate keyed = keyedCreate(createKey_, payload);
      // No key means this content must not be sent: an earlier attempt may have made the business,
      // and the form has changed since. The press ends with a message and without a request.
      if (!keyed.key) {
        showError(kChangedWhileMayBeMade);
        setState([&] { creating_ = false; });
        co_return;
      }
      // The payload is moved here, so the key had to be worked out from it above. The key goes
      // along with the request to mark repeated attempts as the same creation.
      const bool created = co_await auth.createTenant(std::move(payload), *keyed.key);
      if (!alive) co_return;
      // Must follow the answer directly, since the check of outcomeUnknown() below reads what it
      // records. A null failure stands for success.
      settleCreate(createKey_, created ? nullptr : auth.lastFailure(), kAnyReadBack);
      if (!created && createKey_.outcomeUnknown()) {
        // The business may exist: the form keeps what was entered and its key, and the list is read again.
        co_await auth.refreshTenants();
        if (!alive) co_return;
        showError(kMayBeMade);
        setState([&] { creating_ = false; });
        co_return;
      }
      const AuthState session = read(authProvider);
      if (!created) {
        // The creation was accepted but its set-up had not finished. Keeping the lookup in
        // pending_ makes the next press search for this business, with the ids noted before the
        // first press, rather than send a new creation.
        if (session.lastCreatedSetupPending) {
          lookup.namedId = session.lastCreatedTenantId;
          lookup.namedSchema = session.lastCreatedTenantSchema;
          pending_ = lookup;
        }
        showError(session.error && !session.error->empty() ? *session.error : "Failed to create business");
        setState([&] { creating_ = false; });
        co_return;
      }
      // On success the id and schema named in the session go into the lookup beside the name and
      // the earlier ids, so the search below does not rest on the name alone.
      lookup.namedId = session.lastCreatedTenantId;
      lookup.namedSchema = session.lastCreatedTenantSchema;
    }

    // Both ways meet here: a fresh creation and a repeated press with pending_ set. The list is
    // read again because it may have changed during the waits above.
    const auto id = createdBusinessId(lookup, listed(read(authProvider)));
    if (!id) {
      // With pending_ set the business is still expected, so the user stays and can press again.
      // After a creation that succeeded but cannot be found in the list, the selection page lets
      // the user pick it.
      if (pending_) {
        showError(kStillSettingUp);
      } else {
        go("/auth/tenant-selection");
      }
      if (alive) setState([&] { creating_ = false; });
      co_return;
    }
    // Found, so the waiting is over. Were it kept, a later press would look for this business
    // again instead of creating one.
    pending_.reset();

    // Has to come before the payment methods and modules: those calls name no business, so they
    // depend on the session having been switched to the new one.
    const bool switched = co_await auth.switchTenant(*id);
    if (!alive) co_return;
    if (!switched) {
      go("/auth/tenant-selection");
      ui::showSnackBar(context(), {.message = "Business created. Select it to open the workspace.", .duration = 4s});
      setState([&] { creating_ = false; });
      co_return;
    }

    auto repository = store.read(tenantRepositoryProvider);
    // Methods are created one after another, and the first failure ends the launch. If the second
    // of three fails, the first is stored, the third is not sent, and the user lands in the
    // settings with the reason.
    for (const auto& method : chosenPaymentMethods(payments_)) {
      const std::string choice(method.key);
      const nlohmann::json body = paymentMethodBody(method);
      // Each method is a create of its own under a key the wizard keeps, as the settings' add dialog keeps its.
      const KeyedCreate keyed = keyedCreate(paymentKeys_.try_emplace(choice, "payment-method").first->second, body);
      std::optional<std::string> failure;
      std::exception_ptr failed;
      if (!keyed.key) {
        failure = std::string(kCreateMayHaveBeenRecorded);
      } else {
        try {
          co_await repository->createPaymentMethod(body, *keyed.key);
        } catch (const std::exception& error) {
          // The exception is held in a variable because settleCreate() needs it after the handler
          // has ended; it stays null when the request succeeds.
          failed = std::current_exception();
          failure = writeFailureText(error);
          // Gives the message a reason even when the failure has no text of its own, and also
          // keeps failure set, which the check further down relies on.
          if (failure->empty()) failure = "Could not add " + std::string(method.name) + ".";
        }
      }
      if (!alive) co_return;
      // Comes after the alive check, since paymentKeys_ is a member, and is skipped when no key
      // was given: nothing was sent then, so there is no outcome to record.
      if (keyed.key) settleCreate(paymentKeys_.at(choice), failed, kAnyReadBack);
      if (failure) {
        go("/settings/general?tab=4");
        ui::showSnackBar(context(), {.message = "Business created, but payment-method setup was incomplete: " + *failure,
                                     .kind = ui::SnackBarKind::warning, .duration = 6s});
        setState([&] { creating_ = false; });
        co_return;
      }
    }
    // Done after the last method is stored, so that the configuration is read anew with the
    // methods in it.
    store.invalidate(tenantConfigProvider);
    // creating_ stays set through this call, which clears it itself at the end; that is why the
    // function returns here without reaching the last line.
    co_await switchOnModules(modulesToSwitchOn(modules_));
    co_return;
  } catch (const std::exception& error) {
    if (alive) showError(std::string("Error: ") + failureText(error, FailedWork::write));
  }
  // Every path through the try block returns on its own, so this line is reached only after a
  // caught exception and makes the launch button usable again.
  if (alive) setState([&] { creating_ = false; });
}

// keys is taken by value, so the list lives in the coroutine's frame and is still there after the
// wait, even if the button that passed it has been rebuilt. An empty list makes no calls and goes
// straight on to leaving the wizard.
async::Task<void> BusinessOnboardingScreen::switchOnModules(std::vector<std::string> keys) {
  const auto alive = lifetime();
  state::Container& store = container();
  auto repository = store.read(tenantRepositoryProvider);
  setState([&] { creating_ = true; });
  std::vector<async::Task<bool>> calls;
  for (const auto& key : keys) {
    // Captures nothing and takes its arguments by value on purpose: the lambda object dies at the
    // end of each loop pass while its coroutine may still be suspended. Parameters are kept in the
    // coroutine's frame; captures would be left dangling.
    auto one = [](std::shared_ptr<TenantRepository> repo, std::string module) -> async::Task<bool> {
      try {
        co_await repo->setBusinessModuleEnabled(module, true);
        co_return true;
      } catch (...) {
        // A failure is logged and turned into false, so one module that cannot be switched on does
        // not end the wait for the others or reach createBusiness() as an exception.
        async::logWarning("Switching on a module of the new business: {}", async::describe(std::current_exception()));
      }
      co_return false;
    };
    calls.push_back(one(repository, key));
  }
  const auto results = co_await async::whenAll(std::move(calls));
  // Stands before the alive check and uses the local store: modules may have been switched on even
  // if the wizard is gone, and the rest of the app must then not go on with the old lists.
  store.invalidate(businessModulesProvider);
  store.invalidate(activeBusinessModulesProvider);
  if (!alive) co_return;
  std::vector<std::string> leftOff;
  // results[i] belongs to keys[i], since the calls were added in the order of the keys. For keys
  // a, b, c with true, false, true, leftOff is just b.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!results[i]) leftOff.push_back(keys[i]);
  }
  if (leftOff.empty()) {
    // The reset must come before leaveWizard(), which takes the keys in modulesLeftOff_ out of the
    // landing set. After a successful retry the old list would otherwise remove modules that are
    // now on.
    setState([&] {
      creating_ = false;
      modulesLeftOff_.reset();
    });
    leaveWizard();
    co_return;
  }
  setState([&] {
    creating_ = false;
    // Replaces the earlier list, so each retry covers only what still failed: if b and c were off
    // and b now works, the next retry sends c alone. A set value also switches the bottom bar to
    // its retry buttons.
    modulesLeftOff_ = leftOff;
    error_ = "Your business is ready, but these modules could not be switched on: " + joined(leftOff) +
             ". Retry, or switch them on later in Settings - Business Modules.";
  });
}

void BusinessOnboardingScreen::leaveWizard() {
  if (industry_) {
    const AuthState& session = read(authProvider);
    // Works on a copy, so modules_ keeps the user's choice. The landing route is picked from what
    // was really switched on: with three modules chosen and one left off, the route sees two.
    std::set<std::string> switchedOn = modules_;
    if (modulesLeftOff_) {
      for (const auto& key : *modulesLeftOff_) switchedOn.erase(key);
    }
    go(BusinessHome::routeForTenantAccess(session.currentTenant ? &*session.currentTenant : nullptr,
                                          session.user ? &*session.user : nullptr, switchedOn));
  } else {
    // Without an industry there is no vertical home to choose, so the general type goes to the
    // point-of-sale set-up whatever modules are on.
    go("/pos/setup?welcome=1");
  }
}
