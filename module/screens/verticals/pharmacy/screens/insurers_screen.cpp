#include "screens/verticals/pharmacy/screens/insurers_screen.hpp"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/utils/number_format.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/gesture.hpp"
#include "ui/lists.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/view.hpp"

namespace pharmacy {

std::vector<Insurer> filterInsurers(const std::vector<Insurer>& insurers, const std::string& search) {
  const std::string query = lowerText(trimText(search));
  if (query.empty()) return insurers;
  std::vector<Insurer> kept;
  for (const Insurer& insurer : insurers) {
    if (lowerText(insurer.name).find(query) != std::string::npos || lowerText(insurer.code).find(query) != std::string::npos ||
        lowerText(insurer.schemeName).find(query) != std::string::npos) {
      kept.push_back(insurer);
    }
  }
  return kept;
}

std::vector<InsurerBadge> insurerBadges(const Insurer& insurer) {
  // Whole percents, halves away from zero.
  std::vector<InsurerBadge> badges{{formatShownNumber(insurer.defaultCoveragePercent, 0) + "% cover", kGreen}};
  if (insurer.drugPriceCount >= 1) badges.push_back({countText(static_cast<double>(insurer.drugPriceCount), "drug price"), kAmber});
  if (insurer.outstandingClaimsTotal > 0) {
    badges.push_back({"Owes " + PriceFormatter::formatCompact(insurer.outstandingClaimsTotal), kRed});
  }
  return badges;
}

std::optional<double> insurerCoverage(const std::string& text) {
  const std::optional<double> value = readTypedNumber(text);
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return value;
}

}  // namespace pharmacy

namespace {

struct InsurerCardProps {
  Insurer insurer;
  bool dark = false;
};

ui::Node insurerCard(const InsurerCardProps& props, std::function<void()> onTap) {
  using namespace ui;
  const Insurer& insurer = props.insurer;
  std::string second(insurer.payerType.label());
  if (!insurer.schemeName.empty()) second += " - " + insurer.schemeName;
  if (!insurer.phone.empty()) second += " - " + insurer.phone;
  Nodes badges;
  for (auto& badge : pharmacy::insurerBadges(insurer)) badges.push_back(pharmacy::Badge{.label = badge.text, .color = badge.color});
  Node row = Row{.gap = 12,
                 .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                  .color = pharmacy::kBlue.withOpacity(0.12), .circle = true,
                                  .child = Icon{.name = "account_balance", .size = 20, .color = pharmacy::kBlue}},
                              Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                       .mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = insurer.name, .style = {.size = 15, .weight = 700}},
                                                                    Text{.text = second,
                                                                         .style = {.size = 12,
                                                                                   .color = props.dark ? pharmacy::kLightSlate
                                                                                                       : pharmacy::kSlate}}}}},
                              Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(badges)},
                              Icon{.name = "chevron_right", .size = 20, .color = pharmacy::kSlate}}};
  // Tab stops on the card and Enter opens the insurer, as a tap does.
  return Tappable{.key = "insurer-card-" + std::to_string(insurer.id),
                  .onTap = std::move(onTap),
                  .label = insurer.name,
                  .child = pharmacy::pharmacyCard(props.dark, std::move(row))};
}

// The create form's fields, kept while the sheet is open.
struct InsurerCreateForm {
  ui::TextController name, code, scheme, phone, email, billingEmail, coverage;
  std::string payerType = std::string(PayerType(PayerType::insurer).value());
  bool priorAuthorization = false;
  WriteKey key{"insurer"};
  state::Container* container = nullptr;
  bool queued = false;  // the insurer waits in the outbox
};

ui::Nodes insurerCreateFields(const std::shared_ptr<InsurerCreateForm>& form, const std::function<void()>& rebuild) {
  using namespace ui;
  std::vector<DropdownOption> payers;
  for (PayerType type : PayerType::members()) payers.push_back({.value = std::string(type.value()), .label = std::string(type.label())});
  auto required = [form]() -> std::optional<std::string> {
    if (trimText(form->name.text()).empty()) return std::string("Required");
    return std::nullopt;
  };
  auto coverage = [form]() -> std::optional<std::string> {
    if (!pharmacy::insurerCoverage(form->coverage.text())) return std::string("0 - 100");
    return std::nullopt;
  };
  return {pharmacy::sectionHeader("Identity"),
          fieldPair(pharmacy::checkedField(TextField{.key = "insurer-name", .controller = &form->name, .label = "Name *"}, required),
                    TextField{.key = "insurer-code", .controller = &form->code, .label = "Code"}),
          fieldPair(TextField{.key = "insurer-scheme", .controller = &form->scheme, .label = "Scheme name"},
                    Dropdown{.key = "insurer-payer-type", .value = form->payerType, .options = std::move(payers),
                             .onChanged = [form, rebuild](const std::optional<std::string>& value) {
                               if (!value) return;
                               form->payerType = *value;
                               rebuild();
                             },
                             .label = "Payer type *"}),
          pharmacy::sectionHeader("Contact"),
          fieldPair(TextField{.key = "insurer-phone", .controller = &form->phone, .label = "Phone"},
                    TextField{.key = "insurer-email", .controller = &form->email, .label = "Email"}),
          TextField{.key = "insurer-billing-email", .controller = &form->billingEmail, .label = "Billing email"},
          pharmacy::sectionHeader("Coverage defaults"),
          pharmacy::checkedField(TextField{.key = "insurer-coverage", .controller = &form->coverage, .label = "Default coverage %"},
                                     coverage),
          Checkbox{.key = "insurer-prior-auth", .value = form->priorAuthorization,
                   .onChanged = [form, rebuild](bool value) {
                     form->priorAuthorization = value;
                     rebuild();
                   },
                   .label = "Requires prior authorization"}};
}

async::Task<void> insurerCreateSave(std::shared_ptr<InsurerCreateForm> form) {
  nlohmann::json body = nlohmann::json::object();
  body["name"] = trimText(form->name.text());
  body["code"] = trimText(form->code.text());
  body["scheme_name"] = trimText(form->scheme.text());
  body["payer_type"] = form->payerType;
  body["phone"] = trimText(form->phone.text());
  body["email"] = trimText(form->email.text());
  body["billing_email"] = trimText(form->billingEmail.text());
  body["default_coverage_percent"] = pharmacy::insurerCoverage(form->coverage.text()).value_or(100);
  body["requires_prior_authorization"] = form->priorAuthorization;
  body["is_active"] = true;
  const WriteKey::Attempt attempt = form->key.attempt(body);
  if (attempt.readBackFirst) {
    throw std::runtime_error("The last save may have reached the server. Refresh the insurers before saving changes.");
  }
  auto repository = form->container->read(pharmacyRepositoryProvider);
  try {
    form->queued = (co_await repository->createInsurer(std::move(body), attempt.key)).queued();
  } catch (...) {
    form->key.settle(writeOutcomeOf(std::current_exception()));
    throw;
  }
  form->key.settle(WriteOutcome::recorded);
}

}  // namespace

ui::Node InsurersScreen::list(ui::BuildContext& context) {
  using namespace ui;
  const auto& insurers = watch(insurersProvider);
  const bool dark = context.theme().isDark();
  return insurers.when(
      [&](const std::vector<Insurer>& all) -> Node {
        auto shown = std::make_shared<const std::vector<Insurer>>(pharmacy::filterInsurers(all, searchText_));
        if (shown->empty()) {
          return pharmacy::EmptyState{.key = "insurers-empty", .icon = "handshake", .message = "No insurers configured."};
        }
        auto* page = context.find<RoutePageInfo>();
        auto* router = page ? page->router : nullptr;
        return LazyList{.key = "insurers-list",
                        .itemCount = static_cast<int>(shown->size()),
                        .itemBuilder = [shown, dark, router](BuildContext&, int index) -> Node {
                          const Insurer& insurer = (*shown)[index];
                          const std::string location = "/verticals/pharmacy/insurers/" + std::to_string(insurer.id);
                          return insurerCard({.insurer = insurer, .dark = dark}, [router, location] {
                            if (router) async::spawn(router->push(location), "insurer details");
                          });
                        },
                        .estimatedExtent = 84,
                        .gap = 10,
                        .padding = EdgeInsets::only(16, 4, 16, 16)};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "insurers-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(insurersProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

ui::Node InsurersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Node search = Box{.padding = EdgeInsets::only(16, 12, 16, 8),
                    .child = TextField{.key = "insurers-search", .controller = &search_,
                                       .label = "Search insurer, scheme, or code", .prefixIcon = "search",
                                       .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }}};
  return Box{.color = context.theme().colors.background,
             .child = Stack{.fit = StackFit::expand,
                            .children = {Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = {pharmacy::PharmacyAppBar{
                                                                 .title = "Insurers & Schemes",
                                                                 .onRefresh = [this] { container().invalidate(insurersProvider); }},
                                                             Divider{.thickness = 1, .space = 1}, std::move(search),
                                                             Expanded{.child = list(context)}}},
                                         Positioned{.right = 16, .bottom = 16,
                                                    .child = AdaptiveFloatingActionButton{.key = "add-insurer",
                                                                                          .onPressed = [this] { openCreate(); },
                                                                                          .icon = "add",
                                                                                          .label = "Add insurer"}}}}};
}

void InsurersScreen::openCreate() {
  if (creating_) return;
  creating_ = true;
  auto form = std::make_shared<InsurerCreateForm>();
  form->container = &container();
  form->coverage.setText(typedNumberText(100, 2));
  ui::spawnFor(*this, [](InsurersScreen* screen, std::shared_ptr<InsurerCreateForm> form, async::LifetimeToken alive) -> async::Task<void> {
    pharmacy::FormDialog sheet{.title = "Add Insurer / Scheme",
                               .fieldsBuilder = [form](ui::BuildContext&, std::function<void()> rebuild) {
                                 return insurerCreateFields(form, rebuild);
                               },
                               .onSave = [form]() -> async::Task<void> { co_await insurerCreateSave(form); },
                               .saveLabel = "Add"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), false);
    if (!alive.alive()) co_return;
    screen->creating_ = false;
    if (!saved) co_return;
    screen->container().invalidate(insurersProvider);
    screen->container().invalidate(pharmacyDashboardProvider);
    pharmacy::showSavedOrKept(screen->context(), form->queued, "Insurer added.");
  }(this, form, lifetime()), "add insurer");
}
