/*
 * Draws one hotel stay as facts and a bill, and lets the front desk act on it. The build method
 * watches the stay and the change permission, stayOffer turns them into a list of labels, and the
 * app bar menu and the bottom action bar are made from those labels. A pressed label leads to a
 * flow: shared ones such as check-in come from the stay actions, while charge, payment, refund,
 * discount and void are members here. Those members hand a send callback to a dialog, which stays
 * open while the write runs and shows a failure in place. A write that was answered reloads the
 * stay and the hotel's lists, and the page redraws from the watched provider.
 */
#include "screens/verticals/hospitality/screens/stay_screen.hpp"

#include <any>
#include <cmath>
#include <memory>
#include <utility>

#include "core/theme/app_theme.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/stay_actions.hpp"
#include "ui/focus.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// Runs during static initialisation, so the screen is known to the registry without another call.
// The route parameter "stayId" fills the id in the props, and the two names must stay in step with
// the route.
const ScreenRegistration<StayScreen> kStayScreen{ScreenModule::hotel, recordScreen<StayScreen>("stayId", &StayScreenProps::id)};

// Looks the stored type up in the shared list of guest ID types. A type that is not in the list
// falls back to "ID", so the number beside it still has a label.
std::string idTypeLabel(const std::string& type) {
  for (const auto& known : guestIdTypes) {
    if (type == known.value) return known.label;
  }
  return "ID";
}

// "2" for a whole quantity, "1.50" otherwise ("1,50" where the business writes decimals with a comma).
std::string stayQuantityText(double quantity) {
  // The bound is tested before the cast because turning a double too large for long long into one
  // is undefined. 2.0 gives "2" and 1.5 goes on to give "1.50"; infinity fails the bound and NaN
  // fails the comparison, so neither reaches the cast.
  if (std::floor(quantity) == quantity && std::fabs(quantity) < 1e15) return std::to_string(static_cast<long long>(quantity));
  return inTypedForm(twoDecimalText(quantity));
}

// ---- the extra charge dialog ----

struct StayExtraAnswer {
  std::string description;
  double price = 0;
  double quantity = 0;
};

struct StayExtraProps {
  SaveOf<StayExtraAnswer> send;  // sent with the dialog open: a failure is said inside it and keeps the charge
};

// The three text controllers hold the draft, and build reads them afresh on each redraw to work
// out the errors, the button's label and whether it can be pressed. The saving_ and failure_ state
// comes from the base sheet, so a failed send leaves the typed text as it was.
class StayExtraDialog final : public SaveSheet<StayExtraProps> {
 public:
  Node build(BuildContext& context) override {
    Nodes chips;
    // A chip replaces whatever was typed as the description, it does not add to it. The text is
    // set inside setState because the confirm button depends on it and has to be worked out again.
    for (const char* label : {"Laundry", "Airport transfer", "Minibar", "Late check-out", "Extra bed", "Conference room"}) {
      chips.push_back(Chip{.key = Key(std::string("extra-chip-") + label), .label = label,
                           .onPressed = [this, text = std::string(label)] { setState([&] { description_.setText(text); }); }});
    }
    const std::string priceText = trimText(price_.text());
    const std::string quantityText = trimText(quantity_.text());
    const std::optional<double> price = deskAmountOf(priceText);
    const std::optional<double> quantity = readTypedNumber(quantityText);
    const std::string description = trimText(description_.text());
    // A price or quantity that does not read is refused with a message instead of counting as nothing.
    const std::string priceError = !priceText.empty() && !price ? "Type the price as a number." : "";
    // The sample number goes through inTypedForm so that it is shown the way this business types
    // decimals, for example "1,5" where a comma is used.
    const std::string quantityError = !quantityText.empty() && !quantity ? "Type the quantity as a number, such as " + inTypedForm("1.5") + "." : "";
    // Stricter than the two error texts: a price of 0 reads as a number and shows no error, yet
    // the button stays without an action. The empty optionals are ruled out here, which is what
    // allows price and quantity to be dereferenced further down.
    const bool ready = !description.empty() && price && *price > 0 && quantity && *quantity > 0;
    std::string label = "Add";
    // The button names the total and not the unit price: 12.50 with a quantity of 2 reads as
    // adding 25.
    if (ready) label = "Add " + PriceFormatter::format(*price * *quantity);
    auto redraw = [this](const std::string&) { setState(); };
    Nodes content{Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)},
                  TextField{.key = "extra-description", .controller = &description_, .label = "What for", .onChanged = redraw},
                  Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {Expanded{.flex = 2, .child = TextField{.key = "extra-price", .controller = &price_, .label = "Price",
                                                                          .error = priceError, .onChanged = redraw}},
                                   Expanded{.child = TextField{.key = "extra-quantity", .controller = &quantity_,
                                                               .label = "Quantity", .error = quantityError,
                                                               .onChanged = redraw}}}}};
    // The failure sits under the fields, so the clerk can correct the charge or send it again
    // without retyping.
    if (failure_) content.push_back(dialogFailure(context.theme(), "extra-failure", *failure_));
    return AlertDialog{
        .title = "Add a charge",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "extra-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "extra-confirm", .label = label,
                           .onPressed = ready ? std::function<void()>([this, description, p = *price, q = *quantity] {
                             // The action can be called again before the disabled state has been
                             // drawn; without this test a second tap would start another send of
                             // the same charge.
                             if (saving_) return;
                             // Sends the values captured when the button was built, which are the
                             // ones that passed the checks and that its label shows. Typing in a
                             // field redraws, so a field whose onChanged no longer redraws would
                             // send an outdated value.
                             spawnFor(*this, saveWhileOpen(props().send, StayExtraAnswer{description, p, q}, true),
                                      "the extra charge");
                           })
                                              : std::function<void()>(),
                           .loading = saving_}}};
  }

 private:
  TextController description_;
  TextController price_;
  // Starts at 1, so for the common case a description and a price are enough to enable the button.
  TextController quantity_{"1"};
};

// ---- the discount amount dialog ----

struct StayDiscountProps {
  // The upper limit for the discount, taken from the stay as it was when the dialog was opened. It
  // does not follow charges posted in the meantime.
  double charges = 0;
  SaveOf<double> send;  // sent with the dialog open: a failure is said inside it and keeps the amount
};

// Unlike the charge dialog, the confirm button here keeps its action whatever is typed, and the
// press decides: too much gives a message, nothing closes the dialog, and anything between is
// sent.
class StayDiscountDialog final : public SaveSheet<StayDiscountProps> {
 public:
  Node build(BuildContext& context) override {
    const double charges = props().charges;
    const double value = deskAmountOf(amount_.text()).value_or(0);
    // A discount cannot take off more than was charged.
    const bool over = value > charges + kDeskMoneyTolerance;
    Nodes content{TextField{.key = "discount-amount", .controller = &amount_, .label = "Amount",
                            .error = over ? "At most " + PriceFormatter::format(charges) : std::string(),
                            .autofocus = true, .onChanged = [this](const std::string&) { setState(); }},
                  Text{.key = "discount-charged", .text = "Charged so far: " + PriceFormatter::format(charges),
                       .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "discount-failure", *failure_));
    return AlertDialog{
        .title = "Discount amount",
        .content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "discount-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "discount-confirm", .label = "Give discount",
                           .onPressed = [this, value, over, charges] {
                             if (saving_) return;
                             // Stops the send as well as showing the error, because the text under
                             // the field does not disable the button. With 200 charged, 250 ends
                             // here; an amount above 200 by no more than the money tolerance
                             // passes, so rounding does not refuse a discount of the full charges.
                             if (over) {
                               setState([&] {
                                 failure_ = "A discount cannot be more than the " + PriceFormatter::format(charges) + " charged so far.";
                               });
                               return;
                             }
                             // Zero means no discount, so the dialog closes and nothing is sent.
                             // The test is written as not greater than zero so that a NaN would
                             // end here too instead of being sent.
                             if (!(value > 0)) {
                               closePopup(this->context());
                               return;
                             }
                             spawnFor(*this, saveWhileOpen(props().send, value, true), "the discount");
                           },
                           .loading = saving_}}};
  }

 private:
  TextController amount_;
};

// ---- the parts of the page ----

Node sumRow(BuildContext& context, const std::string& key, const std::string& label, double amount, bool emphasised,
            std::optional<Color> color = {}, const std::string& note = {}, bool deduction = false) {
  // The caller passes a positive amount and asks for the minus with `deduction`. The sign is left
  // off within the money tolerance, so nothing paid yet shows as zero and not as minus zero.
  std::string text = PriceFormatter::format(amount);
  if (deduction && amount > kDeskMoneyTolerance) text = "-" + text;
  const TextStyle style{.size = emphasised ? 18.0 : 14.0, .weight = emphasised ? 800 : 500, .color = color};
  Nodes labels{Text{.text = label, .style = style}};
  if (!note.empty()) {
    labels.push_back(Text{.text = note, .style = {.size = 11, .color = moduleMutedColor(context.theme().isDark())}});
  }
  // The amount gets a key made from the row's own, so "sum-paid" also yields "sum-paid-amount".
  // Renaming a row's key therefore renames both.
  return Box{.key = Key(key), .padding = EdgeInsets::symmetric(0, 4),
             .child = Row{.children = {Expanded{.child = Column{.gap = 2, .children = std::move(labels)}},
                                       Text{.key = Key(key + "-amount"), .text = text, .style = style}}}};
}

Node details(const StayInfo& stay) {
  // A booking can be for a room type only, with the room picked later. The type's name is shown
  // either way, and the note tells the clerk that a room is still to be chosen.
  const std::string room = stay.roomNumber ? "Room " + *stay.roomNumber + " · " + stay.roomTypeName
                                           : stay.roomTypeName + " (room not chosen)";
  std::string rate = PriceFormatter::format(stay.nightlyRate) + " a night";
  // The plan can be missing or present with an empty name; both are tested so that the rate does
  // not end in a dangling separator.
  if (stay.ratePlanName && !stay.ratePlanName->empty()) rate += " · " + *stay.ratePlanName;
  Nodes stayRows{FactRow{.key = "fact-room", .label = "Room", .value = room, .emphasis = true},
                 FactRow{.key = "fact-dates", .label = "Dates", .value = dayLabel(stay.arrivalDate) + " to " + dayLabel(stay.departureDate)},
                 FactRow{.label = "Nights", .value = std::to_string(stay.nights)},
                 FactRow{.label = "Guests", .value = stay.guests()},
                 FactRow{.label = "Rate", .value = rate},
                 FactRow{.label = "Meals", .value = stay.mealPlanLabel()},
                 FactRow{.label = "Booked via", .value = stay.sourceLabel()}};
  if (!stay.specialRequests.empty()) stayRows.push_back(FactRow{.label = "Requests", .value = stay.specialRequests});
  if (!stay.cancelReason.empty()) stayRows.push_back(FactRow{.label = "Reason", .value = stay.cancelReason});
  // Three cases: charges not allowed, allowed up to a limit, and allowed without one. A credit
  // limit of 0 means that no limit is set, so it reads "Allowed" and not "Up to 0".
  std::string charges = "Not allowed - pays as they go";
  if (stay.allowCharges) charges = stay.creditLimit > 0 ? "Up to " + PriceFormatter::format(stay.creditLimit) : "Allowed";
  // The basic contact rows are handed over even when empty, while company and notes are added only
  // when filled. The ID row drops its type along with a missing number, so a type is not shown on
  // its own.
  Nodes guestRows{FactRow{.label = "Name", .value = stay.guestName, .emphasis = true},
                  FactRow{.label = "Phone", .value = stay.guestPhone},
                  FactRow{.label = "Email", .value = stay.guestEmail},
                  FactRow{.label = "Nationality", .value = stay.nationality},
                  FactRow{.key = "fact-id", .label = "ID",
                          .value = stay.idNumber.empty() ? std::string() : idTypeLabel(stay.idType) + " " + stay.idNumber}};
  if (!stay.companyName.empty()) guestRows.push_back(FactRow{.label = "Bill to", .value = stay.companyName});
  guestRows.push_back(FactRow{.key = "fact-charges", .label = "Room charges", .value = charges});
  if (!stay.notes.empty()) guestRows.push_back(FactRow{.label = "Notes", .value = stay.notes});
  return Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TavrinSectionCard{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(stayRows)},
                                     .title = "Stay", .trailing = StatusChip{.key = "stay-status",
                                                            .label = stay.statusDisplay,
                                                            .color = stayStatusColor(stay.status),
                                                            .style = kHotelChipStyle},
                                     .look = CardLook::module},
                   TavrinSectionCard{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(guestRows)},
                                     .title = "Guest", .look = CardLook::module}}};
}

// Builds one line of the bill. stayLineLook decides the icon and whether the line can be tapped,
// and this function adds the colours, the sign and the strike-through.
Node lineRow(BuildContext& context, const FolioLineInfo& line, const std::string& status, std::function<void()> onTap) {
  const StayLineLook look = stayLineLook(line, status);
  const Color muted = moduleMutedColor(context.theme().isDark());
  const Color iconColor = line.isVoid ? tones::kGrey : line.isCredit() ? tones::kGreen : tones::kBlue;
  std::string amount = PriceFormatter::format(line.amount);
  // The minus is put in front as text, so a credit's amount is expected to be positive: a payment
  // of 50 reads as minus 50.
  if (line.isCredit()) amount = "-" + amount;
  TextStyle amountStyle{.weight = 700};
  if (line.isCredit()) amountStyle.color = tones::kGreen;
  // Must come after the credit colour: a void payment is first set to green and then to grey, so a
  // voided line does not look like money received.
  if (line.isVoid) {
    amountStyle.color = tones::kGrey;
    amountStyle.strikethrough = true;
  }
  TextStyle titleStyle{.weight = 600};
  if (line.isVoid) {
    titleStyle.color = tones::kGrey;
    titleStyle.strikethrough = true;
  }
  Node row = Box{.padding = EdgeInsets::symmetric(12, 10),
                 .child = Row{.gap = 12,
                              .children = {Icon{.key = Key("line-icon-" + std::to_string(line.id)), .name = look.icon, .size = 20, .color = iconColor},
                                           Expanded{.child = Column{.gap = 2, .children = {
                                                                        Text{.text = line.description, .style = titleStyle},
                                                                        Text{.key = Key("line-subtitle-" + std::to_string(line.id)),
                                                                             .text = stayLineSubtitle(line),
                                                                             .style = {.size = 12, .color = muted}}}}},
                                           Text{.text = amount, .style = amountStyle}}}};
  // Both the callback and the enabled flag follow look.tappable, so a void line or one on a closed
  // stay has no action at all and not merely a disabled look.
  return Tappable{.key = Key("line-" + std::to_string(line.id)), .onTap = look.tappable ? onTap : std::function<void()>(),
                  .label = line.description, .enabled = look.tappable, .child = row};
}

// The sign of the balance carries the meaning: above zero the guest owes money, below zero the
// hotel holds money for the guest. A balance of -50 is therefore shown as 50 under "Held for the
// guest", in green.
Node folio(BuildContext& context, const StayInfo& stay, const std::function<void(const FolioLineInfo&)>& onTap) {
  const FolioSummary& f = stay.folio;
  const Color balanceColor = f.balance > kDeskMoneyTolerance ? tones::kRed : tones::kGreen;
  Nodes sums{sumRow(context, "sum-charges", "Charges", f.charges, false),
             sumRow(context, "sum-paid", "Paid", f.payments, false, std::nullopt, {}, true), Divider{},
             sumRow(context, "sum-balance", f.balance >= 0 ? "Balance" : "Held for the guest", std::fabs(f.balance), true,
                    balanceColor)};
  // Shown for a guest in the house only when checking out would cost more than the present
  // balance. With a balance of 240 and 360 due at check-out, the row shows 360, the full sum and
  // not the extra 120.
  if (stay.status == "checked_in" && f.dueAtCheckOut - f.balance > kDeskMoneyTolerance) {
    sums.push_back(sumRow(context, "sum-due", "Due at check-out today", f.dueAtCheckOut, false, std::nullopt,
                          "includes nights not yet charged"));
  }
  const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
  Nodes children{Text{.text = "Bill", .style = {.size = 18, .weight = 800}},
                 Box{.padding = EdgeInsets::all(14), .color = look.color, .border = look.border, .radius = look.radius,
                     .shadows = look.shadows, .child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(sums)}}};
  if (stay.lines.empty()) {
    children.push_back(Box{.padding = EdgeInsets::all(24),
                           .child = Center{.child = Text{.key = "bill-empty",
                                                         .text = stay.isBooking()
                                                                     ? "Nothing on the bill yet. A deposit shows here."
                                                                     : "Nothing on the bill yet. Nights are charged by the night audit or at check-out.",
                                                         .style = {.color = moduleMutedColor(context.theme().isDark())}}}});
  }
  // Each row's callback keeps its own copy of the line, since it can be tapped long after this
  // function and the stay it was given are gone.
  for (const auto& line : stay.lines) {
    children.push_back(lineRow(context, line, stay.status, [onTap, line] { onTap(line); }));
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

}  // namespace

// Works out the actions from the stay and the permission alone, without touching the screen. The
// labels double as commands: actionBar, the icon choice in build and onMenu compare these exact
// strings, so a changed wording has to be changed in all of them.
StayOffer stayOffer(const StayInfo& stay, bool mayChange) {
  StayOffer offer;
  if (!mayChange) return offer;
  // Cancelled and no-show stays get no buttons in the bar. The menu below is worked out apart from
  // this, so such a stay can still offer a refund.
  if (stay.status != "cancelled" && stay.status != "no_show") {
    if (stay.status == "checked_in") offer.secondary.push_back("Add charge");
    if (!stay.isClosed()) offer.secondary.push_back(stay.isBooking() ? "Deposit" : "Payment");
    if (stay.isBooking()) {
      // Check-in is enabled only on the day of arrival. On other days the same button stays
      // visible but disabled, with the arrival date as its label to explain why.
      offer.primaryEnabled = stay.arrivesToday();
      offer.primary = offer.primaryEnabled ? "Check in" : "Arrives " + shortDay(stay.arrivalDate);
    } else if (stay.status == "checked_in") {
      offer.primary = "Check out";
      offer.primaryEnabled = true;
    }
  }
  const bool open = stay.isBooking() || stay.status == "checked_in";
  if (open) {
    offer.menu.push_back("Edit booking");
    offer.menu.push_back("Move room");
  }
  if (stay.status == "checked_in") offer.menu.push_back("Give a discount");
  // Tied to the balance and not to the status, so a cancelled booking whose deposit left a balance
  // of -50 can still be refunded. The tolerance keeps a rounding remainder from offering a refund
  // of nothing.
  if (stay.folio.balance < -kDeskMoneyTolerance) offer.menu.push_back("Refund");
  if (stay.isBooking()) {
    offer.menu.push_back("Mark no-show");
    offer.menu.push_back("Cancel booking");
  }
  return offer;
}

// Maps the kind of a bill line to an icon, with "receipt" for a kind it does not know, so a new
// kind still draws. Only an outlet named exactly "Bar" gets the bar icon; other outlets get the
// restaurant one.
StayLineLook stayLineLook(const FolioLineInfo& line, const std::string& stayStatus) {
  StayLineLook look;
  if (line.kind == "room") look.icon = "bed";
  else if (line.kind == "tax") look.icon = "account_balance";
  else if (line.kind == "outlet") look.icon = line.outlet == "Bar" ? "local_bar" : "restaurant";
  else if (line.kind == "extra") look.icon = "add_shopping_cart";
  else if (line.kind == "discount") look.icon = "percent";
  else if (line.kind == "payment") look.icon = "payments";
  else if (line.kind == "refund") look.icon = "undo";
  else look.icon = "receipt";
  // The bill of a finished stay is fixed, so its lines cannot be tapped. The permission plays no
  // part here; build deals with it by choosing the handler.
  const bool closed = stayStatus == "checked_out" || stayStatus == "cancelled" || stayStatus == "no_show";
  look.tappable = !line.isVoid && !closed;
  return look;
}

std::string stayLineSubtitle(const FolioLineInfo& line) {
  std::vector<std::string> parts{shortDay(line.serviceDate)};
  // A quantity of 1 is left out because the row already shows the amount. Other quantities explain
  // how the amount came about: 1.5 reads as "1.50 ×" followed by the unit price.
  if (line.quantity != 1) parts.push_back(stayQuantityText(line.quantity) + " × " + PriceFormatter::format(line.unitPrice));
  if (!line.reference.empty() && !line.isOutlet()) parts.push_back(line.reference);
  if (!line.postedByName.empty()) parts.push_back(line.postedByName);
  if (line.isVoid) parts.push_back("void: " + line.voidReason);
  return joinNonEmpty(parts);
}

Node StayScreen::build(BuildContext& context) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(stayProvider(id));
  const bool mayChange = watch(hasPermissionProvider("change_stay"));
  const StayInfo* stay = loaded.valueOrNull();
  // The value is looked at before the error, so the error page appears only when there is no stay
  // to show. With neither a value nor an error, the stay is still loading.
  if (!stay) {
    if (loaded.hasError()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "stay-app-bar"},
                                 Expanded{.child = ErrorRetry{.key = "stay-error",
                                                              .what = "the stay", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(stayProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "stay-loading"}};
  }
  const StayOffer offer = stayOffer(*stay, mayChange);
  std::vector<MenuEntry> entries;
  for (const auto& label : offer.menu) {
    std::string icon = "edit";
    if (label == "Move room") icon = "swap_horiz";
    else if (label == "Give a discount") icon = "percent";
    else if (label == "Refund") icon = "undo";
    else if (label == "Mark no-show") icon = "person_off";
    else if (label == "Cancel booking") icon = "cancel";
    // The label is also the value, and it comes back unchanged to onMenu as the choice made.
    entries.push_back(MenuEntry{.value = label, .label = label, .icon = icon});
  }
  // A copy, because `stay` points into the provider's state, which a reload can replace, while the
  // callbacks below live on until they are pressed. They act on the stay as it was drawn.
  const StayInfo shown = *stay;
  Node appBar = AppBar{
      .key = "stay-app-bar", .title = shown.guestName,
      .subtitle = shown.number + " · " + (shown.roomNumber ? "Room " + *shown.roomNumber : shown.roomTypeName),
      .actions = {WorkspaceRefreshButton{.key = "stay-refresh", .tooltip = "Refresh",
                                         .onPressed = [this, id] { invalidate(stayProvider(id)); }}},
      .overflow = std::move(entries),
      .onOverflow = [this, shown](const std::string& value) { onMenu(shown, value); }};
  std::function<void(const FolioLineInfo&)> onLine;
  // Without the permission the lines get a handler that does nothing, so the void dialog is not
  // reached from a tap.
  if (mayChange) {
    onLine = [this, shown](const FolioLineInfo& line) { spawnFor(*this, _void(shown, line)); };
  } else {
    onLine = [](const FolioLineInfo&) {};
  }
  Node body;
  // On a desktop the details and the bill scroll separately, with the details at a fixed width of
  // 380. Otherwise both are stacked in one scroll, details first.
  if (ResponsiveBreakpoints::isDesktop(context)) {
    body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {SizedBox{.width = 380, .child = Scroll{.padding = EdgeInsets::all(16), .child = details(shown)}},
                            Divider{.axis = Axis::vertical},
                            Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = folio(context, shown, onLine)}}}};
  } else {
    body = Scroll{.padding = EdgeInsets::all(14),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {details(shown), folio(context, shown, onLine)}}};
  }
  Nodes page{appBar, Divider{}, Expanded{.child = body}};
  // An empty node tests false, so a stay with nothing to offer gets no bar and the body takes the
  // whole height.
  if (Node bar = actionBar(context, shown, offer)) page.push_back(bar);
  return Column{.key = "stay-page", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)};
}

Node StayScreen::actionBar(BuildContext& context, const StayInfo& stay, const StayOffer& offer) {
  // The case for a user who may not change stays, and for closed, cancelled and no-show stays.
  if (offer.secondary.empty() && offer.primary.empty()) return {};
  const bool narrow = context.metrics().size.width < 520;
  Nodes row;
  for (const auto& label : offer.secondary) {
    // Only two kinds of secondary button exist: anything other than "Add charge" is "Deposit" or
    // "Payment", and both of those open the payment flow. A third label in stayOffer would need
    // its own branch here, or it would take a payment.
    const bool charge = label == "Add charge";
    std::function<void()> press = charge ? std::function<void()>([this, stay] { spawnFor(*this, _extra(stay)); })
                                         : std::function<void()>([this, stay] { spawnFor(*this, _payment(stay)); });
    const std::string icon = charge ? "add_shopping_cart" : "payments";
    const Key key(charge ? "stay-add-charge" : "stay-payment");
    if (narrow) {
      row.push_back(IconButton{.key = key, .icon = icon, .onPressed = press, .tooltip = label,
                               .outline = {context.theme().colors.outline, 1}});
    } else {
      row.push_back(Button{.key = key, .label = label, .icon = icon, .variant = ButtonVariant::outlined, .onPressed = press});
    }
  }
  if (!offer.primary.empty()) {
    const bool checkOut = stay.status == "checked_in";
    std::function<void()> press;
    if (offer.primaryEnabled) {
      // The inner coroutine captures nothing and takes the page and the stay as parameters.
      // Parameters are copied into the coroutine's frame, while captures would be lost with the
      // temporary lambda as soon as the coroutine first suspends.
      press = checkOut ? std::function<void()>([this, stay] {
        spawnFor(*this, [](DeskPage page, StayInfo s) -> async::Task<void> { co_await checkOutFlow(page, s); }(
                            deskPage(this->context(), lifetime()), stay));
      })
                       : std::function<void()>([this, stay] {
                           spawnFor(*this, [](DeskPage page, StayInfo s) -> async::Task<void> { co_await checkInFlow(page, s); }(
                                               deskPage(this->context(), lifetime()), stay));
                         });
    }
    Node primary = Button{.key = "stay-primary", .label = offer.primary, .icon = checkOut ? "logout" : "login",
                          .onPressed = press, .enabled = offer.primaryEnabled, .expand = narrow};
    if (narrow) {
      row.push_back(Expanded{.child = primary});
    } else {
      // On a wide window the spacer goes in front of the buttons already added, which pushes the
      // whole group to the right. On a narrow one the secondary buttons shrink to icons and the
      // primary one takes the remaining width.
      row.insert(row.begin(), Spacer{});
      row.push_back(primary);
    }
  }
  return Box{.key = "stay-action-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
             .child = Row{.gap = 10, .children = std::move(row)}};
}

void StayScreen::onMenu(const StayInfo& stay, const std::string& value) {
  const DeskPage page = deskPage(context(), lifetime());
  // Awaits a shared flow and drops its result, so that flows of different return types can all be
  // spawned as Task<void>. The page and the stay are passed by value for the same reason as in
  // actionBar: the coroutine outlives this call.
  auto flow = [](auto run, DeskPage p, StayInfo s) -> async::Task<void> { co_await run(p, s); };
  if (value == "Edit booking") {
    // Editing is a page of its own and not a dialog flow, so it is only opened here.
    pushFromPage(context(), hotelStayRoute(stay.id) + "/edit");
  } else if (value == "Move room") {
    spawnFor(*this, flow(&moveRoomFlow, page, stay));
  } else if (value == "Give a discount") {
    spawnFor(*this, _discount(stay));
  } else if (value == "Refund") {
    spawnFor(*this, _refund(stay));
  } else if (value == "Mark no-show") {
    spawnFor(*this, flow(&noShowFlow, page, stay));
  } else if (value == "Cancel booking") {
    spawnFor(*this, flow(&cancelFlow, page, stay));
  }
}

namespace {

// Runs one of the page's own writes from a dialog that stays open until it went through, and reloads the hotel
// and the stay when it answered: none once done, else why not.
// With `lookFor`, a write whose outcome is unknown is looked for on the stay read again.
async::Task<std::optional<std::string>> stayDoInDialog(DeskPage page, std::int64_t stayId, DeskEntry entry,
                                                       std::function<async::Task<StayInfo>(std::string)> call, std::string done,
                                                       std::optional<DeskLookFor<StayInfo>> lookFor = std::nullopt) {
  const DeskSent<StayInfo> sent =
      co_await sendDeskAction<StayInfo>(page, std::move(entry), std::move(call), std::move(done), stayId, std::move(lookFor));
  // Reloads only when the server answered with a stay, and tests the providers after the wait, not
  // before it. The returned failure tells the dialog what to do: none lets it close, a text is
  // shown in it.
  if (sent.result && page.providers) refreshFrontDesk(*page.providers, stayId);
  co_return sent.failure;
}

}  // namespace

// Sets the pattern that the payment, refund and discount flows follow: stop if refuseWhileWaiting
// says so, check that the page is still shown, build a send callback, then open the dialog that
// calls it.
async::Task<void> StayScreen::_extra(StayInfo stay) {
  const DeskPage page = deskPage(context(), lifetime());
  if (co_await refuseWhileWaiting(page, stay)) co_return;
  // The wait above gives the screen time to go away, and the page's context and providers are used
  // from here on.
  if (!page.shown()) co_return;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = stay.id;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the charge. After a
  // lost answer the stay is read again: a charge posted there since the dialog opened is this one.
  SaveOf<StayExtraAnswer> send = [page, repo, id, stay](StayExtraAnswer a) -> async::Task<std::optional<std::string>> {
    // The key is handed in by sendDeskAction when it makes the call, so this closure must pass it
    // on and not make up its own. The answer is captured by value because the call can run after
    // the current step has returned.
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, a](std::string key) {
      return repo->addCharge(id, a.description, a.quantity, a.price, std::move(key));
    };
    const nlohmann::json content{{"description", a.description}, {"price", a.price}, {"quantity", a.quantity}};
    // The look-up needs the total as it appears on the bill, not the unit price: 2 at 15 is looked
    // for as an "extra" line of 30.
    co_return co_await stayDoInDialog(page, id, deskEntry("charge", id, content), std::move(call), "Added to the bill",
                                      stayLineLookFor(page, stay, "extra", a.price * a.quantity));
  };
  StayExtraProps props{.send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<StayExtraDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  // The result is not used, since the send callback has already done the write and the reload.
  // That callback is a coroutine that reads its captures, so the props holding it have to live
  // until the send has finished.
  co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
}

async::Task<void> StayScreen::_payment(StayInfo stay) {
  const DeskPage page = deskPage(context(), lifetime());
  if (co_await refuseWhileWaiting(page, stay)) co_return;
  if (!page.shown()) co_return;
  // A booking suggests the price of the whole stay, so 3 nights at 80 suggest 240. A guest in the
  // house is asked for the sum due at check-out, which also covers nights not yet charged.
  double suggested = stay.isBooking() ? stay.nightlyRate * static_cast<double>(stay.nights) : stay.folio.dueAtCheckOut;
  // A guest with money held would give a negative suggestion; it becomes 0, and so would a NaN.
  if (!(suggested > 0)) suggested = 0;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = stay.id;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment. After a
  // lost answer the stay is read again: a payment posted there since the dialog opened is this one.
  SaveOf<DeskPayment> send = [page, repo, id, stay](DeskPayment paid) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, paid](std::string key) {
      return repo->takePayment(id, paid.amount, paid.method, paid.methodName, paid.reference, std::move(key));
    };
    co_return co_await stayDoInDialog(page, id, deskEntry("payment", id, paid.toJson()), std::move(call),
                                      PriceFormatter::format(paid.amount) + " received", stayLineLookFor(page, stay, "payment", paid.amount));
  };
  co_await askPaymentAndSend(page, stay.isBooking() ? "Take a deposit" : "Take payment", suggested, "Take payment", std::nullopt,
                             std::move(send));
}

// Relies on stayOffer, which offers a refund only for a negative balance: -50 on the bill becomes
// 50 held. That sum is both the suggested amount and the one passed where _payment passes none.
async::Task<void> StayScreen::_refund(StayInfo stay) {
  const DeskPage page = deskPage(context(), lifetime());
  if (co_await refuseWhileWaiting(page, stay)) co_return;
  if (!page.shown()) co_return;
  // Only the money held for the guest can go back.
  const double held = -stay.folio.balance;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = stay.id;
  SaveOf<DeskPayment> send = [page, repo, id, stay](DeskPayment back) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, back](std::string key) {
      return repo->refund(id, back.amount, back.method, back.methodName, std::move(key), "");
    };
    co_return co_await stayDoInDialog(page, id, deskEntry("refund", id, back.toJson()), std::move(call), "Refunded",
                                      stayLineLookFor(page, stay, "refund", back.amount));
  };
  co_await askPaymentAndSend(page, "Refund the guest", held, "Refund", held, std::move(send));
}

async::Task<void> StayScreen::_discount(StayInfo stay) {
  const DeskPage page = deskPage(context(), lifetime());
  if (co_await refuseWhileWaiting(page, stay)) co_return;
  if (!page.shown()) co_return;
  std::vector<std::string> reasons{"Returning guest", "Corporate rate", "Complaint"};
  // The reason is asked first and the amount in a second dialog. Leaving the first one gives no
  // reason and ends the flow, and the page is checked again because it may have closed while the
  // question was open.
  std::optional<std::string> reason = co_await askReason(*page.context, "Next", std::move(reasons), "Discount", "Why");
  if (!reason || !page.shown()) co_return;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = stay.id;
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the amount.
  SaveOf<double> send = [page, repo, id, stay, r = *reason](double amount) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, amount, r](std::string key) {
      return repo->discount(id, amount, r, std::move(key));
    };
    // The entry records the amount as text with two decimals, 12.5 as "12.50", while the
    // repository call gets the number itself.
    const nlohmann::json content{{"amount", twoDecimalText(amount)}, {"reason", r}};
    co_return co_await stayDoInDialog(page, id, deskEntry("discount", id, content), std::move(call), "Discount given",
                                      stayLineLookFor(page, stay, "discount", amount));
  };
  StayDiscountProps props{.charges = stay.folio.charges, .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<StayDiscountDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
}

async::Task<void> StayScreen::_void(StayInfo stay, FolioLineInfo line) {
  const DeskPage page = deskPage(context(), lifetime());
  // A restaurant or bar sale is not voided from the bill, because refunding the sale is what takes
  // it off. This branch only explains that and can lead to the sale, so it runs before the checks
  // made for a write.
  if (line.isOutlet()) {
    const std::optional<std::int64_t> order = line.orderId;
    OverlayBuilder builder = [line, order](BuildContext& c) -> Node {
      Nodes actions{Button{.key = "outlet-close", .label = "Close", .variant = ButtonVariant::text,
                           .onPressed = [&c] { closePopup(c); }}};
      // Without a linked order there is nothing to open, and the dialog only offers to close.
      if (order) {
        actions.push_back(Button{.key = "outlet-open", .label = "Open the sale", .onPressed = [&c] { closePopup(c, std::any(true)); }});
      }
      return AlertDialog{.title = line.description,
                         .content = Text{.text = "This is a restaurant or bar sale. Refund the sale and it comes off the bill."},
                         .actions = std::move(actions)};
    };
    ResponsiveDialogOptions options{.desktopMaxWidth = 440};
    std::optional<bool> open = co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
    // Only the "Open the sale" button closes with true; closing the dialog in another way leaves
    // the result empty or not true, and no page is opened.
    if (open == true && order && page.shown()) pushFromPage(*page.context, "/sales/orders/" + std::to_string(*order));
    co_return;
  }
  if (co_await refuseWhileWaiting(page, stay)) co_return;
  if (!page.shown()) co_return;
  std::vector<std::string> reasons{"Posted by mistake", "Complimentary", "Wrong amount"};
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = stay.id;
  const std::int64_t lineId = line.id;
  // Sent while the dialog is open: a refusal is said inside it and keeps the reason.
  SaveOf<std::string> send = [page, repo, id, lineId](std::string reason) -> async::Task<std::optional<std::string>> {
    std::function<async::Task<StayInfo>(std::string)> call = [repo, id, lineId, reason](std::string key) {
      return repo->voidLine(id, lineId, reason, std::move(key));
    };
    const DeskEntry entry = deskEntry("void", id, nlohmann::json{{"line", lineId}, {"reason", reason}});
    // Does the same send and reload as stayDoInDialog but passes no look-up for an unknown
    // outcome. The other writes look for a new line on the stay, while a void changes a line that
    // is already there.
    const DeskSent<StayInfo> sent = co_await sendDeskAction<StayInfo>(page, entry, std::move(call), "Voided", id);
    if (sent.result && page.providers) refreshFrontDesk(*page.providers, id);
    co_return sent.failure;
  };
  // The line's description is part of the question, so the clerk can see which line is about to be
  // voided before giving a reason.
  co_await askReasonAndSendDesk(*page.context, "Void", std::move(reasons), "Void \"" + line.description + "\"?", std::move(send));
}
