/*
 * Builds one insurer's page and runs its actions: saving a price template, importing prices,
 * exporting unpaid claims and linking a patient. Data flows one way: build finds the insurer in
 * the loaded list, body decides between skeleton, error, "not found" and content, and page turns
 * the insurer's prices, links and claims into figures and rows. The actions read the providers
 * afresh when pressed and do their waiting in coroutines that check the view is still alive before
 * touching it. File saves and the price import share busy_, which turns the page's buttons off
 * until they end. A new link reaches the page through provider invalidation, not through the
 * form's result.
 */
#include "screens/verticals/pharmacy/screens/insurer_details_screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/utils/number_format.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/pharmacy/screens/insurer_exports.hpp"
#include "screens/verticals/pharmacy/screens/insurer_price_preview.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace pharmacy {

// Works on the full lists, not on the rows shown, so the tiles stay right when a section is cut
// off. With three links, one active and fresh, one active but stale and one pending,
// linkedPatients is 3 and needsCoverCheck is 2.
InsurerDetailFigures insurerDetailFigures(const std::vector<InsurerDrugPrice>& prices, const std::vector<CustomerInsurer>& links,
                                          const std::vector<InsuranceClaim>& claims) {
  InsurerDetailFigures figures{.drugPrices = prices.size(), .linkedPatients = links.size()};
  for (const CustomerInsurer& link : links) {
    // One test joined by "or", so a link that is both stale and not active still counts once.
    if (link.verificationIsStale || link.verificationStatus != "active") ++figures.needsCoverCheck;
  }
  // No claim is skipped, whatever its status or paid flag; a settled claim adds whatever
  // outstanding amount it carries.
  for (const InsuranceClaim& claim : claims) figures.outstanding += claim.outstandingAmount;
  return figures;
}

// The order here is the order on screen. Cover, prior authorization and reimbursement days are
// present for every insurer; the other chips appear when their value is set.
std::vector<std::string> insurerHeaderChips(const Insurer& insurer) {
  std::vector<std::string> chips{formatShownNumber(insurer.defaultCoveragePercent, 0) + "% default cover",
                                 insurer.requiresPriorAuthorization ? "Prior auth required" : "No default prior auth"};
  if (!insurer.phone.empty()) chips.push_back(insurer.phone);
  if (!insurer.billingEmail.empty()) chips.push_back(insurer.billingEmail);
  chips.push_back(std::to_string(insurer.claimReimbursementDays) + " day reimbursement");
  // Zero or less means no chip here, and the same holds for the credit limit. A deadline of 30
  // with a limit of 0 gives "30d claim deadline" and no credit chip.
  if (insurer.claimSubmissionDeadlineDays > 0) chips.push_back(std::to_string(insurer.claimSubmissionDeadlineDays) + "d claim deadline");
  if (insurer.creditLimit > 0) chips.push_back("Credit " + PriceFormatter::formatCompact(insurer.creditLimit));
  return chips;
}

// Matches the status code exactly, not its display text; a code outside these four falls through
// to slate. The codes are the ones the link form offers, so a new one there needs a branch here
// and in verificationIcon.
ui::Color verificationColor(const std::string& status) {
  if (status == "active") return kGreen;
  if (status == "inactive") return kRed;
  if (status == "unavailable") return kAmber;
  if (status == "pending") return kBlue;
  return kSlate;
}

// Keeps the same four codes as verificationColor, with a question mark for others, so icon and
// colour of a link row agree.
std::string verificationIcon(const std::string& status) {
  if (status == "active") return "verified_user";
  if (status == "inactive") return "gpp_bad";
  if (status == "unavailable") return "cloud_off";
  if (status == "pending") return "pending_actions";
  return "help_outline";
}

// Leaves out customers who already have a link, whatever its cover status, and keeps the order of
// the rest. The set makes repeated links harmless: customers 1, 2, 3 with two links to 2 give 1
// and 3.
std::vector<CustomerListItem> linkableCustomers(const std::vector<CustomerListItem>& customers,
                                                const std::vector<CustomerInsurer>& links) {
  std::set<std::int64_t> linked;
  for (const CustomerInsurer& link : links) linked.insert(link.customerId);
  std::vector<CustomerListItem> available;
  for (const CustomerListItem& customer : customers) {
    if (!linked.contains(customer.id)) available.push_back(customer);
  }
  return available;
}

}  // namespace pharmacy

namespace {

using json = nlohmann::json;

// A request without "insurerId" opens the screen with id 0. Unless the list holds an insurer with
// that id, body then ends at "Insurer not found."
const ScreenRegistration<InsurerDetailsScreen> kInsurerDetailsScreen{
    ScreenModule::pharmacyClaims, [](const ScreenRequest& request) {
      return ui::view<InsurerDetailsScreen>(InsurerDetailsScreenProps{.id = request.id("insurerId").value_or(0)});
    }};

// The patients the page can link: the first 500 active customers.
const state::FutureProvider<std::vector<CustomerListItem>> insurerDetailCustomersProvider{
    [](state::Ref ref) -> async::Task<std::vector<CustomerListItem>> {
      // Watched rather than read, so a change of the epoch runs the fetch again and the list does
      // not stay that of the earlier tenant. The medicines provider below does the same.
      ref.watch(tenantEpochProvider);
      CustomerRepository customers;
      // This list also supplies the names in the linked patients section. A linked patient who is
      // inactive or beyond this page is not in it, and shows there as "Customer #" and the id.
      CustomerRepository::ListQuery query{.page = 1, .pageSize = 500, .isActive = true};
      co_return co_await customers.getCustomers(std::move(query));
    },
    {.name = "insurerDetailCustomers", .autoDispose = true}};

// Every active medicine profile, whatever the medicine list's search and filters: the template lists them
// and the price import matches over them.
const state::FutureProvider<std::vector<DrugProfile>> insurerDetailMedicinesProvider{
    [](state::Ref ref) -> async::Task<std::vector<DrugProfile>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(pharmacyRepositoryProvider);
      co_return co_await repository->getDrugProfiles();
    },
    {.name = "insurerDetailMedicines", .autoDispose = true}};

// Gives the loaded list by reference, or a shared empty one, so callers can loop without testing
// the state first. The reference points into the provider's value: use it within the call that
// fetched it, and copy what must last across a co_await.
template <typename T>
const std::vector<T>& insurerDetailLoaded(const state::AsyncValue<std::vector<T>>& value) {
  static const std::vector<T> none;
  // An error wins over a value that is still held, so a failed reload gives the empty list. A
  // reload that still holds its earlier value gives that value.
  return value.valueOrNull() && !value.hasError() ? *value.valueOrNull() : none;
}

std::string insurerDetailPercent(double value) { return formatShownNumber(value, 0); }

ui::Node insurerDetailCard(ui::BuildContext& context, ui::Node child) {
  return pharmacy::pharmacyCard(context.theme().isDark(), std::move(child));
}

// The subtitle starts with the payer type and adds scheme and code when they are set, so an
// insurer with a code but no scheme reads "type - code" without a doubled dash. The divider and
// notes are added together, so no divider is left hanging when there are no notes.
ui::Node insurerDetailHeader(ui::BuildContext& context, const Insurer& insurer) {
  using namespace ui;
  std::string subtitle(insurer.payerType.label());
  if (!insurer.schemeName.empty()) subtitle += " - " + insurer.schemeName;
  if (!insurer.code.empty()) subtitle += " - " + insurer.code;
  Nodes chips;
  for (const std::string& text : pharmacy::insurerHeaderChips(insurer)) {
    chips.push_back(Box{.padding = EdgeInsets::symmetric(8, 4), .color = pharmacy::kSlate.withOpacity(0.08),
                        .radius = BorderRadius::all(12),
                        .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                     .children = {Icon{.name = "info_outline", .size = 14, .color = pharmacy::kSlate},
                                                  Text{.text = text, .style = {.size = 12}}}}});
  }
  Nodes column{Row{.gap = 12,
                   .children = {Icon{.name = "account_balance", .size = 28, .color = pharmacy::kBlue},
                                Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = insurer.name, .style = {.size = 18, .weight = 700}},
                                                                      Text{.text = subtitle, .style = {.size = 12, .color = pharmacy::kSlate}}}}},
                                pharmacy::Badge{.label = insurer.isActive ? "Active" : "Inactive",
                                                .color = insurer.isActive ? pharmacy::kGreen : pharmacy::kRed}}},
               Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  if (!insurer.notes.empty()) {
    column.push_back(Divider{.thickness = 1, .space = 1});
    column.push_back(Text{.text = insurer.notes, .style = {.size = 12, .color = pharmacy::kSlate}});
  }
  return insurerDetailCard(context, Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(column)});
}

// The fixed width gives the tiles equal columns inside the page's Wrap, which moves them to a new
// line on narrow windows.
ui::Node insurerDetailTile(const std::string& key, const std::string& icon, const std::string& value, const std::string& label,
                           ui::Color color) {
  using namespace ui;
  return Box{.key = key, .padding = EdgeInsets::all(12), .width = 170, .color = color.withOpacity(0.10),
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 20, .color = color},
                                          Text{.text = value, .style = {.size = 18, .weight = 700, .color = color}},
                                          Text{.text = label, .style = {.size = 12, .color = pharmacy::kSlate}}}}};
}

// The expanded title takes the spare width and so pushes the buttons to the right edge, in the
// order given.
ui::Node insurerDetailSection(const std::string& title, ui::Nodes buttons) {
  using namespace ui;
  Nodes children{Expanded{.child = Text{.text = title, .style = {.size = 16, .weight = 700}}}};
  for (auto& button : buttons) children.push_back(std::move(button));
  return Row{.gap = 8, .children = std::move(children)};
}

// The common row of the three lists. An empty leading or trailing node is left out rather than
// added, because the row would otherwise put its gap of 12 beside nothing.
ui::Node insurerDetailLine(const std::string& key, ui::Node leading, ui::Nodes texts, ui::Node trailing) {
  using namespace ui;
  Nodes children;
  if (leading) children.push_back(std::move(leading));
  children.push_back(Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}});
  if (trailing) children.push_back(std::move(trailing));
  return Box{.key = key, .padding = EdgeInsets::symmetric(4, 8), .child = Row{.gap = 12, .children = std::move(children)}};
}

// Limit for each of the three lists; the tiles and the export do not use it. With 35 prices the
// tile reads 35 and the section shows the first 20, in the order the provider gave them.
constexpr std::size_t kInsurerDetailRows = 20;

// Called with a list that has finished loading, so empty here means there are no agreements and
// not that they are still on their way.
ui::Node insurerDetailPrices(ui::BuildContext& context, const std::vector<InsurerDrugPrice>& prices) {
  using namespace ui;
  if (prices.empty()) return pharmacy::EmptyState{.key = "insurer-prices-empty", .message = "No drug price agreements imported yet."};
  Nodes rows;
  for (std::size_t i = 0; i < prices.size() && i < kInsurerDetailRows; ++i) {
    const InsurerDrugPrice& price = prices[i];
    rows.push_back(insurerDetailLine(
        "insurer-price-" + std::to_string(price.id), {},
        {Text{.text = price.medicineName(), .style = {.size = 14, .weight = 700}},
         Text{.text = "Effective " + pharmacy::dateKey(price.effectiveFrom), .style = {.size = 12, .color = pharmacy::kSlate}}},
        Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
               .children = {Text{.text = PriceFormatter::format(price.agreedPrice), .style = {.size = 14, .weight = 600}},
                            Text{.text = insurerDetailPercent(price.effectiveCoveragePercent) + "% cover",
                                 .style = {.size = 12, .color = pharmacy::kSlate}}}}));
  }
  return insurerDetailCard(context, Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
}

// A link carries just the customer's id, so the name is looked up in the customer list. That list
// loads separately and may still be empty; rows then use the "Customer #" fallback, and the page's
// watch redraws them with names once it arrives.
ui::Node insurerDetailLinks(ui::BuildContext& context, const std::vector<CustomerInsurer>& links,
                            const std::vector<CustomerListItem>& customers) {
  using namespace ui;
  if (links.empty()) return pharmacy::EmptyState{.key = "insurer-links-empty", .message = "No patients are linked to this insurer yet."};
  // Holds pointers into the customers argument to avoid copying; the map must not outlive this
  // call.
  std::map<std::int64_t, const CustomerListItem*> byId;
  for (const CustomerListItem& customer : customers) byId[customer.id] = &customer;
  Nodes rows;
  for (std::size_t i = 0; i < links.size() && i < kInsurerDetailRows; ++i) {
    const CustomerInsurer& link = links[i];
    const auto found = byId.find(link.customerId);
    const std::string name = found != byId.end() ? found->second->fullName : "Customer #" + std::to_string(link.customerId);
    std::string second;
    // Puts the separator before each part but the first. A member number 12 with a stale link
    // gives "Member 12 - status - Needs recheck"; without a member number the line starts at the
    // status.
    auto add = [&](const std::string& part) { second += (second.empty() ? "" : " - ") + part; };
    if (!link.memberNumber.empty()) add("Member " + link.memberNumber);
    add(link.verificationStatusDisplay);
    if (link.verificationIsStale) add("Needs recheck");
    // A link that is not primary passes an empty node as trailing, which insurerDetailLine drops,
    // so the text gets the full width.
    rows.push_back(insurerDetailLine(
        "insurer-link-" + std::to_string(link.id),
        Icon{.name = pharmacy::verificationIcon(link.verificationStatus), .size = 22,
             .color = pharmacy::verificationColor(link.verificationStatus)},
        {Text{.text = name, .style = {.size = 14, .weight = 700}}, Text{.text = second, .style = {.size = 12, .color = pharmacy::kSlate}}},
        link.isPrimary ? Node(pharmacy::Badge{.label = "Primary", .color = pharmacy::kGreen}) : Node()));
  }
  return insurerDetailCard(context, Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
}

// One colour per claim is used for both the status line and the amount note, so the two cannot
// disagree.
ui::Node insurerDetailClaims(ui::BuildContext& context, const std::vector<InsuranceClaim>& claims) {
  using namespace ui;
  if (claims.empty()) return pharmacy::EmptyState{.key = "insurer-claims-empty", .message = "No claims recorded for this insurer."};
  Nodes rows;
  for (std::size_t i = 0; i < claims.size() && i < kInsurerDetailRows; ++i) {
    const InsuranceClaim& claim = claims[i];
    // The paid flag is tested first and wins over the amount. Not paid with 50 outstanding is
    // amber; not paid with 0 outstanding is slate.
    const Color color = claim.isFullyPaid ? pharmacy::kGreen : claim.outstandingAmount > 0 ? pharmacy::kAmber : pharmacy::kSlate;
    Nodes texts{Text{.text = claim.claimNumber, .style = {.size = 14, .weight = 700}}};
    std::string who;
    // Loops over pointers so the strings are not copied. With both empty, who stays empty and the
    // line is left out below instead of showing as a blank row.
    for (const std::string* part : {&claim.patientName, &claim.prescriptionReference}) {
      if (!part->empty()) who += (who.empty() ? "" : " - ") + *part;
    }
    if (!who.empty()) texts.push_back(Text{.text = who, .style = {.size = 12, .color = pharmacy::kSlate}});
    texts.push_back(Text{.text = std::string(claim.status.label()) + " · submitted " + pharmacy::dateKey(claim.submissionDate),
                         .style = {.size = 12, .color = color}});
    // The large figure is the amount claimed and the small one what is still open: a claim of 200
    // with 50 outstanding shows 200 above "Open" 50. Once the paid flag is set the small text is
    // "Paid", whatever the outstanding amount.
    rows.push_back(insurerDetailLine(
        "insurer-claim-" + std::to_string(claim.id), {}, std::move(texts),
        Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
               .children = {Text{.text = PriceFormatter::format(claim.amountClaimed), .style = {.size = 14, .weight = 600}},
                            Text{.text = claim.isFullyPaid ? std::string("Paid") : "Open " + PriceFormatter::format(claim.outstandingAmount),
                                 .style = {.size = 12, .color = color}}}}));
  }
  return insurerDetailCard(context, Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
}

// ---- the link-patient form ----

struct LinkPatientProps {
  // The insurer and the customers are copies, so the form keeps working when the page's providers
  // reload underneath it.
  Insurer insurer;
  std::vector<CustomerListItem> available;
  // Not owned. The form dereferences it without a null test, so whoever opens the form must set
  // it, and it must outlive a running request.
  state::Container* container = nullptr;
  // Shows a failure on the page under the form.
  std::function<void(const std::string&)> showError = {};
};

// The form shown in the dialog or sheet. Both the button and the form's submit go through save,
// which checks the input and starts send; send writes the link, invalidates the link lists and
// closes the popup. On failure the popup stays open with the input kept, so the user can correct
// it or try again.
class LinkPatientView final : public ui::StatefulViewOf<LinkPatientProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    // Dropdown values are strings, so the customer id travels as text and send parses it back.
    // Phone and email also go into searchText, so a patient can be found by either.
    std::vector<DropdownOption> patients;
    for (const CustomerListItem& customer : props().available) {
      std::string subtitle;
      for (const std::string* part : {&customer.phone, &customer.email}) {
        if (!part->empty()) subtitle += (subtitle.empty() ? "" : " - ") + *part;
      }
      patients.push_back({.value = std::to_string(customer.id), .label = customer.fullName, .subtitle = subtitle,
                          .searchText = customer.phone + " " + customer.email});
    }
    // The values are the status codes sent to the server and the ones verificationColor and
    // verificationIcon test for; the labels are for the user.
    const std::vector<DropdownOption> statuses{{.value = "pending", .label = "Pending verification"},
                                               {.value = "active", .label = "Active cover confirmed"},
                                               {.value = "unavailable", .label = "Insurer system unavailable"},
                                               {.value = "inactive", .label = "Inactive cover"}};
    Nodes fields{
        SearchableDropdownField{.key = "link-patient", .options = std::move(patients), .value = patient_,
                                .onChanged = [this](const std::optional<std::string>& value) { setState([&] { patient_ = value; }); },
                                .labelText = "Patient *", .searchHintText = "Search patients",
                                .validator = [](const std::optional<std::string>& value) -> std::optional<std::string> {
                                  if (!value) return std::string("Select a patient");
                                  return std::nullopt;
                                }},
        pharmacy::checkedField(TextField{.key = "link-member", .controller = &member_, .label = "Member number *"},
                                   [this]() -> std::optional<std::string> {
                                     // Tested after trimming, as send also trims, so a number made
                                     // of spaces is refused here instead of being sent empty.
                                     if (trimText(member_.text()).empty()) return std::string("Member number is required");
                                     return std::nullopt;
                                   }),
        TextField{.key = "link-group", .controller = &group_, .label = "Group number"},
        Dropdown{.key = "link-status", .value = status_, .options = statuses,
                 .onChanged = [this](const std::optional<std::string>& value) { setState([&] { status_ = value.value_or("pending"); }); },
                 .label = "Cover status"},
        TextField{.key = "link-notes", .controller = &notes_, .label = "Verification notes", .multiline = true, .minLines = 2,
                  .maxLines = 4}};
    // An empty callback leaves the button without an action while a request runs. Cancel does the
    // same, so the user cannot dismiss the form with it before the answer is in.
    Node link = Button{.key = "link-save", .label = "Link patient", .icon = "link",
                       .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { save(); }), .loading = saving_};
    Node cancel = Button{.key = "link-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { ui::closePopup(context()); })};
    fields.push_back(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .children = {cancel, link}});
    return Scroll{.child = Box{.padding = EdgeInsets::all(20),
                               .child = Form{.controller = &form_,
                                             .onSubmit = [this] { save(); },
                                             .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}};
  }

 private:
  // The saving_ test comes first so a second press or submit during a request does nothing. The
  // patient_ test repeats the validator's rule because send dereferences it. saving_ is set before
  // send starts, which closes the gap between the press and the request.
  void save() {
    if (saving_ || !form_.validate() || !patient_) return;
    setState([&] { saving_ = true; });
    ui::spawnFor(*this, send(), "link patient");
  }

  // Runs past the life of the view if the form goes away during the request. Whatever is needed
  // after the co_await is therefore taken into locals first: the lifetime token, the popup handle,
  // the container and the insurer id. Members may be touched after it only while alive says so.
  async::Task<void> send() {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const ui::PopupHandle popup = ui::popupOf(context());
    json body = json::object();
    // Cannot meet an empty value, since save has checked patient_, and the text came from
    // std::to_string of an id.
    body["customer_id"] = std::stoll(*patient_);
    body["insurer"] = props().insurer.id;
    body["member_number"] = trimText(member_.text());
    body["group_number"] = trimText(group_.text());
    // Cover starts on the current date; the form has no field for it.
    body["valid_from"] = pharmacy::dateKey(currentTimestamp());
    body["verification_status"] = status_;
    body["verification_method"] = "manual";
    body["verification_notes"] = trimText(notes_.text());
    body["is_active"] = true;
    state::Container* container = props().container;
    const std::int64_t insurerId = props().insurer.id;
    std::string failure;
    // Must come before the body is moved into the request, as the attempt is worked out from its
    // contents. When it asks for a read back, nothing is sent: the earlier link may already be
    // stored, and sending again could create a second one.
    const WriteKey::Attempt attempt = key_.attempt(body);
    if (attempt.readBackFirst) {
      failure = "The last link may have reached the server. Refresh the page before linking again.";
    } else {
      try {
        co_await container->read(pharmacyRepositoryProvider)->createCustomerInsurer(std::move(body), attempt.key);
        // key_ is a member, so it may be settled only while the view exists.
        if (alive.alive()) key_.settle(WriteOutcome::recorded);
      } catch (const std::exception& error) {
        // std::current_exception gives the error only inside the handler, so the outcome has to be
        // worked out here and not after the catch block.
        if (alive.alive()) key_.settle(writeOutcomeOf(std::current_exception()));
        failure = writeFailureText(error);
      }
    }
    // Done before the alive test and through locals, so the page shows the new link even when the
    // form is gone by the time the server answers.
    if (failure.empty()) {
      container->invalidate(customerInsurersForInsurerProvider(insurerId));
      container->invalidate(allCustomerInsurersProvider);
    }
    // From here on the code touches the view and its popup, so both must still be there. saving_
    // is cleared before the failure is shown, which makes the buttons usable again for another
    // try.
    if (!alive.alive() || !popup.isOpen()) co_return;
    setState([&] { saving_ = false; });
    if (failure.empty()) {
      popup.close(true);
    } else if (props().showError) {
      props().showError(failure);
    }
  }

  // Form state. patient_ stays empty until one is chosen, and status_ is never empty, as clearing
  // its dropdown puts "pending" back.
  ui::FormController form_;
  std::optional<std::string> patient_;
  ui::TextController member_, group_, notes_;
  std::string status_ = "pending";
  bool saving_ = false;
  // A member rather than a local of send, so that a second try from the same form asks the object
  // that was told how the first one ended.
  WriteKey key_{"customer-insurer"};
};

}  // namespace

// Reloads the insurer list and this insurer's three lists. The customers and medicines behind the
// form, template and import are left as they are.
void InsurerDetailsScreen::refresh() {
  const std::int64_t id = props().id;
  container().invalidate(insurersProvider);
  container().invalidate(insurerDrugPricesForInsurerProvider(id));
  container().invalidate(customerInsurersForInsurerProvider(id));
  container().invalidate(insuranceClaimsForInsurerProvider(id));
}

// body calls this after the insurer and its three lists have loaded without error, so an empty
// price, link or claim list here really is empty. Customers and medicines get no such check; they
// may still be loading or have failed, and then just the buttons that need them are off.
ui::Node InsurerDetailsScreen::page(ui::BuildContext& context, const Insurer& insurer) {
  using namespace ui;
  const std::int64_t id = props().id;
  const auto& prices = insurerDetailLoaded(watch(insurerDrugPricesForInsurerProvider(id)));
  const auto& links = insurerDetailLoaded(watch(customerInsurersForInsurerProvider(id)));
  const auto& claims = insurerDetailLoaded(watch(insuranceClaimsForInsurerProvider(id)));
  // The async value is kept beside the list because the "Link patient" button also asks whether
  // the load succeeded, which an empty list alone cannot tell.
  const auto& customersValue = watch(insurerDetailCustomersProvider);
  const auto& customers = insurerDetailLoaded(customersValue);
  const bool haveMedicines = !insurerDetailLoaded(watch(insurerDetailMedicinesProvider)).empty();
  const auto figures = pharmacy::insurerDetailFigures(prices, links, claims);
  const std::size_t unpaid = pharmacy::unpaidClaimsOf(claims).size();
  // Gives the action when its condition holds and nothing else is running, otherwise an empty
  // function, which turns the button off. With 3 unpaid claims the export is on, and it goes off
  // while a template is being saved.
  const auto when = [this](bool enabled, std::function<void()> run) { return enabled && !busy_ ? run : std::function<void()>(); };
  // The last two tiles change colour with their value: cover checks go from green to amber above
  // 0, and outstanding from green to red.
  Nodes tiles{insurerDetailTile("insurer-figure-prices", "price_check", std::to_string(figures.drugPrices), "Drug prices", pharmacy::kBlue),
              insurerDetailTile("insurer-figure-links", "people", std::to_string(figures.linkedPatients), "Linked patients",
                                pharmacy::kGreen),
              insurerDetailTile("insurer-figure-checks", "fact_check", std::to_string(figures.needsCoverCheck), "Needs cover check",
                                figures.needsCoverCheck == 0 ? pharmacy::kGreen : pharmacy::kAmber),
              insurerDetailTile("insurer-figure-outstanding", "account_balance_wallet", PriceFormatter::formatCompact(figures.outstanding),
                                "Outstanding", figures.outstanding > 0 ? pharmacy::kRed : pharmacy::kGreen)};
  Nodes children{
      insurerDetailHeader(context, insurer),
      Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(tiles)},
      insurerDetailSection("Drug Price Agreements",
                           {Button{.key = "insurer-section-template", .label = "Template", .icon = "download",
                                   .variant = ButtonVariant::outlined, .onPressed = when(haveMedicines, [this] { downloadTemplate(); })},
                            Button{.key = "insurer-section-import", .label = "Import prices", .icon = "upload",
                                   .onPressed = when(haveMedicines, [this] { importPrices(); })}}),
      insurerDetailPrices(context, prices),
      insurerDetailSection("Linked Patients",
                           {Button{.key = "insurer-link-patient", .label = "Link patient", .icon = "person_add",
                                   .variant = ButtonVariant::tonal,
                                   .onPressed = when(customersValue.valueOrNull() && !customersValue.hasError() && !customers.empty(),
                                                     [this] { linkPatient(); })}}),
      insurerDetailLinks(context, links, customers),
      insurerDetailSection("Claims", {Button{.key = "insurer-claims-export", .label = "Export unpaid (" + std::to_string(unpaid) + ")",
                                             .icon = "share", .variant = ButtonVariant::outlined,
                                             .onPressed = when(unpaid > 0, [this] { openExportMenu(false); }),
                                             .tooltip = "Export unpaid claims"}}),
      insurerDetailClaims(context, claims)};
  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { refresh(); },
      .child = Scroll{.key = "insurer-details-page",
                      .child = Box{.padding = EdgeInsets::only(16, 16, 16, 32),
                                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}}};
}

// The order of the tests matters. Error and first load are handled before the null test, because
// insurer is also null then and the page would wrongly say "Insurer not found."
ui::Node InsurerDetailsScreen::body(ui::BuildContext& context, const Insurer* insurer) {
  using namespace ui;
  const auto& insurers = watch(insurersProvider);
  if (insurers.hasError()) {
    return pharmacy::ErrorRetry{.key = "insurer-error", .message = withoutExceptionPrefix(insurers.errorMessage()),
                                .onRetry = [this] { container().invalidate(insurersProvider); }};
  }
  if (insurers.isLoading() && !insurers.valueOrNull()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  if (!insurer) return pharmacy::EmptyState{.key = "insurer-not-found", .icon = "account_balance", .message = "Insurer not found."};
  const std::int64_t id = props().id;
  const auto& prices = watch(insurerDrugPricesForInsurerProvider(id));
  const auto& links = watch(customerInsurersForInsurerProvider(id));
  const auto& claims = watch(insuranceClaimsForInsurerProvider(id));
  // One skeleton until all the lists are ready, so the tiles do not show zeros for lists still on
  // their way. A reload of the insurer list also lands here.
  if (prices.isLoading() || links.isLoading() || claims.isLoading() || insurers.isLoading()) {
    return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  }
  // The first message that is not empty is shown, in the order prices, links, claims: if links and
  // claims both fail, the links' message appears. Retry reloads all of them, so one press covers
  // both.
  for (const std::string& failure : {prices.errorMessage(), links.errorMessage(), claims.errorMessage()}) {
    if (!failure.empty()) {
      return pharmacy::ErrorRetry{.key = "insurer-list-error", .message = withoutExceptionPrefix(failure), .onRetry = [this] { refresh(); }};
    }
  }
  return page(context, *insurer);
}

// The app bar is drawn in every state of the body, so refresh stays reachable on the error and
// "not found" views, and the title falls back to "Insurer Details" until the insurer is known.
ui::Node InsurerDetailsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& insurers = insurerDetailLoaded(watch(insurersProvider));
  // Points into the provider's list and is used within this build. The actions do not keep it;
  // they look the insurer up again when pressed.
  const Insurer* insurer = nullptr;
  for (const Insurer& candidate : insurers) {
    if (candidate.id == props().id) insurer = &candidate;
  }
  const auto& claims = insurerDetailLoaded(watch(insuranceClaimsForInsurerProvider(props().id)));
  const bool haveMedicines = !insurerDetailLoaded(watch(insurerDetailMedicinesProvider)).empty();
  // Template and import need the medicine list, since one lists the medicines and the other
  // matches against them. The export needs just the insurer and at least one unpaid claim, so it
  // works while medicines are missing. Claims still loading count as none and keep it off.
  const bool canFiles = insurer && haveMedicines && !busy_;
  const bool canExport = insurer && !busy_ && !pharmacy::unpaidClaimsOf(claims).empty();
  Nodes actions{PageActionButton{.key = "insurer-template", .icon = "download", .label = "Template",
                                 .tooltip = std::string("Download price template"),
                                 .onPressed = canFiles ? std::function<void()>([this] { downloadTemplate(); }) : std::function<void()>()},
                IconButton{.key = "insurer-export-menu", .icon = "share",
                           .onPressed = canExport ? std::function<void()>([this] { openExportMenu(true); }) : std::function<void()>(),
                           .tooltip = "Export unpaid claims"},
                PageActionButton{.key = "insurer-import", .icon = "upload", .label = "Import prices",
                                 .tooltip = std::string("Import prices"),
                                 .onPressed = canFiles ? std::function<void()>([this] { importPrices(); }) : std::function<void()>()}};
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {pharmacy::PharmacyAppBar{.title = insurer ? insurer->name : std::string("Insurer Details"),
                                                                   .onRefresh = [this] { refresh(); },
                                                                   .actions = std::move(actions)},
                                          Divider{.thickness = 1, .space = 1}, Expanded{.child = body(context, insurer)}}}};
}

namespace {

// Null when the insurer is not in the list, for example after a reload or a failed load; each
// action returns quietly then. The pointer is into the given list, so a coroutine must take a copy
// of the insurer.
const Insurer* insurerDetailFind(const std::vector<Insurer>& insurers, std::int64_t id) {
  for (const Insurer& insurer : insurers) {
    if (insurer.id == id) return &insurer;
  }
  return nullptr;
}

}  // namespace

// Shared end of the template and the claims export: builds the file, saves it and reports the
// result. It sets busy_ without testing it, so callers must have done that.
void InsurerDetailsScreen::saveFile(std::function<std::string()> bytes, std::string base, std::string extension,
                                    std::string savedMessage) {
  setState([&] { busy_ = true; });
  // The lambda has no captures and gets everything as parameters on purpose. Parameters taken by
  // value live in the coroutine's frame, while captures would die with the temporary lambda at the
  // first suspension. The other coroutines started from this screen follow the same pattern.
  ui::spawnFor(*this, [](InsurerDetailsScreen* screen, std::function<std::string()> bytes, std::string base, std::string extension,
                         std::string savedMessage) -> async::Task<void> {
    const auto alive = screen->lifetime();
    std::optional<std::string> saved;
    std::string failure;
    try {
      // bytes() runs here, inside the try, so an error while building the file is reported the
      // same way as one while saving it.
      saved = co_await pharmacy::saveInsurerFile(std::move(base), std::move(extension), bytes());
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    // The screen may have been closed while the save dialog was open, and the raw pointer is then
    // no longer valid. Otherwise busy_ is cleared on success, failure and cancel alike, or the
    // buttons would stay off.
    if (!alive.alive()) co_return;
    screen->setState([&] { screen->busy_ = false; });
    // A cancelled dialog shows nothing.
    if (!failure.empty()) {
      AppSnackBar::showError(screen->context(), failure);
    } else if (saved) {
      AppSnackBar::showSuccess(screen->context(), savedMessage);
    }
  }(this, std::move(bytes), std::move(base), std::move(extension), std::move(savedMessage)), "insurer file");
}

// Uses read instead of watch because it runs on a press, not in a build. The button's conditions
// are tested again, as the data may have changed since the button was drawn.
void InsurerDetailsScreen::downloadTemplate() {
  const Insurer* insurer = insurerDetailFind(insurerDetailLoaded(read(insurersProvider)), props().id);
  const auto& medicines = insurerDetailLoaded(read(insurerDetailMedicinesProvider));
  if (!insurer || medicines.empty() || busy_) return;
  // The rows are made now, from the current lists and date, and the workbook later from the shared
  // copy. std::function needs a copyable callable; with a shared pointer its copies share one
  // table instead of duplicating it.
  auto rows = std::make_shared<const std::vector<std::vector<std::string>>>(
      pharmacy::priceTemplateRows(*insurer, medicines, pharmacy::dateKey(currentTimestamp())));
  saveFile([rows] { return pharmacy::priceTemplateWorkbook(*rows); },
           "insurer-drug-price-template-" + pharmacy::safeInsurerFileName(insurer->name), "xlsx",
           "Template saved. Open it from the folder you selected.");
}

// Reached from the menu, which can stay open for a while, so the claims are read and filtered
// again here. If none are unpaid by then, the user gets a message instead of an empty file.
void InsurerDetailsScreen::exportClaims(bool excel) {
  const Insurer* insurer = insurerDetailFind(insurerDetailLoaded(read(insurersProvider)), props().id);
  if (!insurer || busy_) return;
  const auto unpaid = pharmacy::unpaidClaimsOf(insurerDetailLoaded(read(insuranceClaimsForInsurerProvider(props().id))));
  if (unpaid.empty()) {
    AppSnackBar::showInfo(context(), "There are no unpaid claims to export.");
    return;
  }
  auto rows = std::make_shared<const std::vector<std::vector<std::string>>>(pharmacy::claimExportRows(unpaid));
  // The same flag picks the converter and the file extension; they must change together or the
  // content would not match the name.
  saveFile([rows, excel] { return excel ? pharmacy::claimRowsToExcel(*rows) : pharmacy::claimRowsToCsv(*rows); },
           "unpaid-claims-" + pharmacy::safeInsurerFileName(insurer->name), excel ? "xlsx" : "csv",
           "Unpaid claims exported. Open it from the folder you selected.");
}

// Serves both export buttons; pageMenu changes the wording of the entries and nothing else.
void InsurerDetailsScreen::openExportMenu(bool pageMenu) {
  ui::spawnFor(*this, [](ui::BuildContext& context, InsurerDetailsScreen* screen, bool pageMenu) -> async::Task<void> {
    const auto alive = screen->lifetime();
    ui::MenuOptions options{.anchor = ui::anchorOf(context),
                            .alignEnd = true,
                            .entries = {{.value = "excel", .label = pageMenu ? "Export unpaid claims to Excel" : "Export unpaid to Excel",
                                         .icon = "table_chart"},
                                        {.value = "csv", .label = pageMenu ? "Export unpaid claims to CSV" : "Export unpaid to CSV",
                                         .icon = "description"}}};
    const std::optional<std::string> chosen = co_await ui::showMenu(context, options);
    // No value means the menu was dismissed. The alive test is needed as the screen can be closed
    // while the menu is up.
    if (!alive.alive() || !chosen) co_return;
    screen->exportClaims(*chosen == "excel");
  }(context(), this, pageMenu), "unpaid claims menu");
}

// busy_ is held over the whole import, so no file save or second import starts from this screen
// meanwhile. An empty agreement list does not stop it, as an insurer may have no prices yet; an
// empty medicine list does, as there would be nothing to match.
void InsurerDetailsScreen::importPrices() {
  const Insurer* insurer = insurerDetailFind(insurerDetailLoaded(read(insurersProvider)), props().id);
  const auto& medicines = insurerDetailLoaded(read(insurerDetailMedicinesProvider));
  if (!insurer || medicines.empty() || busy_) return;
  setState([&] { busy_ = true; });
  // The insurer and both lists are passed by value: the import outlasts this call, and a provider
  // reload during it could replace the lists that the local references point to.
  ui::spawnFor(*this, [](InsurerDetailsScreen* screen, Insurer insurer, std::vector<DrugProfile> medicines,
                         std::vector<InsurerDrugPrice> agreements) -> async::Task<void> {
    const auto alive = screen->lifetime();
    co_await pharmacy::startPriceImport(*screen, screen->container(), std::move(insurer), std::move(medicines), std::move(agreements));
    if (alive.alive()) screen->setState([&] { screen->busy_ = false; });
  }(this, *insurer, medicines, insurerDetailLoaded(read(insurerDrugPricesForInsurerProvider(props().id)))), "price import");
}

// Works out who can still be linked when pressed, so a patient linked a moment ago is no longer
// offered. With nobody left it shows a message instead of a form with an empty picker.
void InsurerDetailsScreen::linkPatient() {
  const Insurer* insurer = insurerDetailFind(insurerDetailLoaded(read(insurersProvider)), props().id);
  if (!insurer) return;
  std::vector<CustomerListItem> available = pharmacy::linkableCustomers(
      insurerDetailLoaded(read(insurerDetailCustomersProvider)), insurerDetailLoaded(read(customerInsurersForInsurerProvider(props().id))));
  if (available.empty()) {
    AppSnackBar::showInfo(context(), "All available customers are already linked to this insurer.");
    return;
  }
  // The form can outlive the screen, so the error callback carries the screen's lifetime token and
  // does nothing once the screen is gone.
  LinkPatientProps props{.insurer = *insurer,
                         .available = std::move(available),
                         .container = &container(),
                         .showError = [this, alive = lifetime()](const std::string& message) {
                           if (alive.alive()) AppSnackBar::showError(context(), message);
                         }};
  // The window is measured once, on opening: 720 wide gives a dialog, 719 a bottom sheet that may
  // use the full height. Resizing later does not switch between them. The popup's result is
  // ignored, because the form has already invalidated the link lists by the time it closes itself.
  ui::spawnFor(*this, [](ui::BuildContext& context, LinkPatientProps props) -> async::Task<void> {
    const ui::Size window = context.metrics().size;
    ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<LinkPatientView>(props); };
    if (window.width >= 720) {
      ui::DialogOptions options{.maxWidth = 620};
      co_await ui::showDialog<bool>(context, options, std::move(content));
    } else {
      ui::SheetOptions options{.maxHeightFactor = 1.0};
      co_await ui::showBottomSheet<bool>(context, options, std::move(content));
    }
  }(context(), std::move(props)), "link patient");
}
