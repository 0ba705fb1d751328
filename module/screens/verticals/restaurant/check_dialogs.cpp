/*
 * Builds the popups a restaurant check works through: adding or changing a line, picking sides,
 * voiding, choosing how to send, handing over a slip, showing the bill and taking payment. An
 * opener copies its arguments into props or a builder, awaits the overlay and passes on what it
 * closed with; for the add, edit and pay dialogs a dismissal counts as false. Those three derive
 * from SaveSheet: they keep the input in members, send it through the caller's `send` while open,
 * and show a failure beside the input. Their `saving_` flag blocks a second send and disables
 * Cancel while a write runs. The sides sheet and the send choice write nothing and only return an
 * answer.
 */
#include "screens/verticals/restaurant/check_dialogs.hpp"

#include <algorithm>
#include <memory>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/split_payment_dialog.hpp"
#include "screens/verticals/restaurant/check_panels.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;
using tones::kGreen;
using tones::kRed;

// White text is forced only together with an explicit background; without one the foreground stays
// unset. `enabled` and `loading` are independent, so a caller that shows loading must still guard
// its own handler.
Node dialogButton(Key key, std::string label, std::function<void()> onPressed, bool enabled = true,
                  ButtonVariant variant = ButtonVariant::filled, std::optional<Color> background = std::nullopt, bool loading = false) {
  return Button{.key = std::move(key),
                .label = std::move(label),
                .variant = variant,
                .onPressed = std::move(onPressed),
                .enabled = enabled,
                .loading = loading,
                .background = background,
                .foreground = background ? std::optional<Color>(Color::rgb(0xFFFFFF)) : std::nullopt};
}

// The main button of a dialog that sends while open: it spins while the write runs.
Node sendButton(Key key, std::string label, std::function<void()> onPressed, bool enabled, bool saving) {
  // `saving` sets only the spinner, not `enabled`, so the handlers given here check `saving_`
  // themselves before sending.
  return dialogButton(std::move(key), std::move(label), std::move(onPressed), enabled, ButtonVariant::filled, std::nullopt, saving);
}

// Holds no count of its own. The buttons report the drawn quantity minus or plus one, so at 3 they
// report 2 and 4, and the owner has to store that and rebuild. Minus is disabled at 1; there is no
// upper limit.
Node quantityStepper(const std::string& prefix, int quantity, std::function<void(int)> onChange) {
  return Row{.gap = 4,
             .mainAxisSize = MainAxisSize::min,
             .children = {IconButton{.key = Key(prefix + "-minus"),
                                     .icon = "remove",
                                     .onPressed = [onChange, quantity] { onChange(quantity - 1); },
                                     .enabled = quantity > 1,
                                     .tooltip = "Fewer"},
                          Text{.key = Key(prefix + "-quantity"), .text = std::to_string(quantity), .style = {.size = 16, .weight = 700}},
                          IconButton{.key = Key(prefix + "-plus"),
                                     .icon = "add",
                                     .onPressed = [onChange, quantity] { onChange(quantity + 1); },
                                     .tooltip = "More"}}};
}

// ---- the add dialog ----

struct AddItemProps {
  Product product;
  std::vector<ModifierGroupInfo> groups;
  // With 1 or less the picker hides its seat row, so the new line goes out without a seat.
  int seats = 1;
  ServiceSettings settings;
  // Only the starting course: initState copies it, and later taps change the copy.
  int course = 1;
  // Receives the whole line as JSON, built in submit.
  SaveOf<json> send;
};

// The options, quantity, course and seat live in members changed inside setState, so one rebuild
// refreshes the chips, the price and the main button together. Because they outlive a failed send,
// the user can correct the line and try again.
class CheckAddItemDialog final : public SaveSheet<AddItemProps> {
 public:
  void initState() override {
    selection_ = defaultSelection(props().groups);
    course_ = props().course;
  }

  Node build(BuildContext& context) override {
    const AddItemProps& p = props();
    Nodes content;
    // The heading spells out the group's limits. A group named Toppings with minSelect 1 and
    // maxSelect 3 reads "Toppings · required · up to 3"; with 0 and 1 it is just the name.
    for (const ModifierGroupInfo& group : p.groups) {
      std::string heading = group.name;
      if (group.minSelect > 0) heading += " · required";
      if (group.maxSelect > 1) heading += " · up to " + std::to_string(group.maxSelect);
      Nodes chips;
      for (const ModifierOption& option : group.modifiers) {
        // An option without an id cannot be selected or keyed, and the dereference of `option.id`
        // below relies on this skip.
        if (!option.isActive || !option.id) continue;
        std::string label = option.name;
        // The sign is written by hand and the amount formatted without it, so a price of -50 shows
        // a minus sign followed by the formatted 50. A free option gets no price at all.
        if (option.price != 0) {
          label += std::string(" ") + (option.price > 0 ? "+" : "\u2212") + PriceFormatter::format(std::abs(option.price));
        }
        const auto& ids = selection_[groupKey(group)];
        const std::int64_t id = *option.id;
        // The handler copies the group and the id because the tap comes after this loop has ended;
        // toggleOption then edits the same selection the ticks are read from.
        chips.push_back(Chip{.key = Key("add-option-" + std::to_string(id)),
                             .label = std::move(label),
                             .selected = std::find(ids.begin(), ids.end(), id) != ids.end(),
                             .onPressed = [this, group, id] { setState([&] { toggleOption(selection_, group, id); }); }});
      }
      content.push_back(Text{.text = std::move(heading), .style = {.weight = 700}});
      content.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
    }
    // The picker keeps no choice itself; it reports taps back here, and the next build hands it
    // the new course and seat.
    content.push_back(CourseSeatPicker{.settings = p.settings,
                                       .seats = p.seats,
                                       .course = course_,
                                       .seat = seat_,
                                       .onCourse = [this](int n) { setState([&] { course_ = n; }); },
                                       .onSeat = [this](std::optional<int> s) { setState([&] { seat_ = s; }); }});
    content.push_back(TextField{.key = "add-note", .controller = &note_, .label = "Note (optional)", .hint = "e.g. no onions"});
    // The unit price is worked out again on each build from the product's price and the current
    // options, then multiplied by the quantity: a unit of 120 at quantity 3 shows 360.
    const double unit = selectionPrice(p.product.sellPrice(), p.groups, selection_);
    // The lower bound of 1 is held here as well as by the disabled minus button, so the stored
    // quantity cannot reach 0.
    content.push_back(Row{.children = {quantityStepper("add", quantity_, [this](int q) { setState([&] { quantity_ = std::max(1, q); }); }),
                                       Spacer{},
                                       Text{.key = "add-price", .text = PriceFormatter::format(unit * quantity_),
                                            .style = {.size = 16, .weight = 700}}}});
    // addButton decides both the label and whether the line may be sent; submit asks it again with
    // the same inputs.
    const AddButton main = addButton(p.groups, selection_, p.product.sellPrice());
    if (failure_ && !failure_->empty()) content.push_back(dialogFailure(context.theme(), "add-failure", *failure_));
    // Cancel closes without a value, which the opener turns into false.
    return AlertDialog{.title = p.product.name,
                       .content = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
                       .actions = {dialogButton("add-cancel", "Cancel", [this] { closePopup(this->context()); }, !saving_, ButtonVariant::text),
                                   sendButton("add-submit", main.label, [this] { submit(); }, main.enabled, saving_)}};
  }

 private:
  // Checks again what the button showed: nothing is sent while a write runs or while the chosen
  // options do not yet allow adding.
  void submit() {
    const AddItemProps& p = props();
    if (saving_ || !addButton(p.groups, selection_, p.product.sellPrice()).enabled) return;
    // A product without an id is sent as 0. The note is trimmed here and not in the field, so
    // typing is not disturbed.
    json line = {{"product", p.product.id.value_or(0)},
                 {"quantity", quantity_},
                 {"modifiers", chosenOptions(p.groups, selection_)},
                 {"notes", trimText(note_.text())},
                 {"course", course_}};
    // For a shared line the seat key is left out altogether.
    if (seat_) line["seat"] = *seat_;
    spawnFor(*this, saveWhileOpen(p.send, std::move(line), true), "adding a line");
  }

  // The picked option ids by group key, seeded with the groups' defaults before the first build.
  OptionSelection selection_;
  TextController note_;
  int quantity_ = 1;
  int course_ = 1;
  // None means the line is shared by the table.
  std::optional<int> seat_;
};

// ---- the edit dialog ----

struct EditItemProps {
  CheckItem line;
  int seats = 1;
  ServiceSettings settings;
  // Receives only the changed values, without the line's id, so the caller's function has to know
  // which line it is for.
  SaveOf<json> send;
};

// Works like the add dialog but starts from an existing line and offers no options or price. The
// product and its options cannot be changed here.
class CheckEditItemDialog final : public SaveSheet<EditItemProps> {
 public:
  // Fills the form from the line before the first build. If the picker hides its course or seat
  // row, the line's own course or seat stays in the member and is sent back unchanged.
  void initState() override {
    // The stepper counts in whole numbers, so the line's quantity is first turned into one by
    // editQuantity.
    quantity_ = editQuantity(props().line.quantity);
    course_ = props().line.course;
    seat_ = props().line.seat;
    notes_.setText(props().line.notes);
  }

  Node build(BuildContext& context) override {
    const EditItemProps& p = props();
    Nodes content{Row{.children = {Expanded{.child = Text{.text = "Quantity"}},
                                   quantityStepper("edit", quantity_, [this](int q) { setState([&] { quantity_ = std::max(1, q); }); })}},
                  CourseSeatPicker{.settings = p.settings,
                                   .seats = p.seats,
                                   .course = course_,
                                   .seat = seat_,
                                   .onCourse = [this](int n) { setState([&] { course_ = n; }); },
                                   .onSeat = [this](std::optional<int> s) { setState([&] { seat_ = s; }); }},
                  TextField{.key = "edit-note", .controller = &notes_, .label = "Note"}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "edit-failure", *failure_));
    return AlertDialog{.title = p.line.name,
                       .content = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
                       .actions = {dialogButton("edit-cancel", "Cancel", [this] { closePopup(this->context()); }, !saving_, ButtonVariant::text),
                                   sendButton("edit-save", "Save", [this] {
                                     // The button stays enabled while its spinner shows, so this
                                     // check is what stops a second tap from sending the change
                                     // twice.
                                     if (saving_) return;
                                     // All four keys go out on each save, edited or not. The seat
                                     // key is present even for Shared, unlike in a new line, where
                                     // it is left out.
                                     json change = {{"quantity", quantity_},
                                                    {"course", course_},
                                                    {"seat", seat_ ? json(*seat_) : json("")},
                                                    {"notes", trimText(notes_.text())}};
                                     spawnFor(*this, saveWhileOpen(props().send, std::move(change), true), "changing a line");
                                   }, true, saving_)}};
  }

 private:
  int quantity_ = 1;
  int course_ = 1;
  std::optional<int> seat_;
  TextController notes_;
};

// ---- the sides sheet ----

struct SidesProps {
  std::string mainName;
  // The sheet answers with positions in this list, not ids, so the caller must read them against
  // the same list in the same order.
  std::vector<SideChoice> sides;
};

// Collects ticks and closes with them. Submitting with nothing ticked is a real answer, an empty
// list that means the main only, and differs from dismissing the sheet.
class CheckSidesSheet final : public StatefulViewOf<SidesProps> {
 public:
  Node build(BuildContext&) override {
    const SidesProps& p = props();
    Nodes rows{Text{.text = "Sides for " + p.mainName, .style = {.size = 18, .weight = 700}}};
    for (std::size_t i = 0; i < p.sides.size(); ++i) {
      const SideChoice& side = p.sides[i];
      const bool ticked = std::find(ticked_.begin(), ticked_.end(), i) != ticked_.end();
      // An unavailable side is still listed, with the reason in red, but has no handler and is
      // disabled, so its position cannot get into the answer.
      rows.push_back(Column{.gap = 0,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {Checkbox{.key = Key("side-" + std::to_string(side.id)),
                                                  .value = ticked,
                                                  .onChanged = side.unavailable ? std::function<void(bool)>{}
                                                                                : [this, i](bool on) { setState([&] { tick(i, on); }); },
                                                  .enabled = !side.unavailable,
                                                  .label = side.name},
                                         Text{.text = side.unavailable ? "Unavailable" : "Included with the main",
                                              .style = {.size = 12, .color = side.unavailable ? std::optional<Color>(kRed) : std::nullopt}}}});
    }
    rows.push_back(Button{.key = "sides-submit",
                          .label = ticked_.empty() ? "Add main only" : "Add main and sides",
                          .onPressed = [this] {
                            // Ticks are kept in the order they were tapped, so a copy is sorted
                            // before closing: tapping positions 2 and then 0 returns 0, 2.
                            std::vector<std::size_t> chosen = ticked_;
                            std::sort(chosen.begin(), chosen.end());
                            closePopup(this->context(), std::move(chosen));
                          },
                          .expand = true});
    return Box{.padding = EdgeInsets::all(16),
               .child = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}}};
  }

 private:
  // Removes the position before adding it, so being told twice that a side is on cannot list it
  // twice; when `on` is false the removal is the whole job.
  void tick(std::size_t index, bool on) {
    ticked_.erase(std::remove(ticked_.begin(), ticked_.end(), index), ticked_.end());
    if (on) ticked_.push_back(index);
  }
  // Positions in the props' side list, in tapping order and without duplicates.
  std::vector<std::size_t> ticked_;
};

// ---- the pay dialog ----

struct PayProps {
  ServiceCheck check;
  // May be empty: the dialog then takes cash only and shows no method chips.
  std::vector<PaymentMethodConfig> methods;
  // With fewer than two of these no split is offered.
  std::vector<PaymentMethodConfig> splitMethods;
  // May be empty, which hides "Charge to room". That chip sits among the method chips, so it also
  // needs at least one payment method.
  GuestLoader loadGuests;
  // Gets one PaymentChoice whichever way is used: a single method, a room or a split.
  SaveOf<PaymentChoice> send;
};

// Offers three ways to pay that all end in pay(). While `room_` is set it overrules `method_`,
// which keeps its value in the meantime; the text in `received_` counts only when the current way
// is cash.
class CheckPayDialog final : public SaveSheet<PayProps> {
 public:
  // The amount starts at the check's total, so exact cash can be confirmed without typing.
  void initState() override {
    method_ = firstPaymentMethod(props().methods);
    resetReceived();
  }

  Node build(BuildContext& context) override {
    const PayProps& p = props();
    const double total = p.check.totals.total;
    Nodes content;
    if (p.methods.empty()) {
      content.push_back(Text{.key = "pay-cash-only", .text = "Cash", .style = {.weight = 600}});
    } else {
      Nodes chips;
      for (std::size_t i = 0; i < p.methods.size(); ++i) {
        // `method_` survives a switch to the room, so `room_` has to be tested too, or two chips
        // would look selected.
        chips.push_back(Chip{.key = Key("pay-method-" + std::to_string(i)),
                             .label = p.methods[i].name,
                             .selected = !room_ && method_ == i,
                             .onPressed = [this, i] { setState([&] { chooseMethod(i); }); }});
      }
      if (p.loadGuests) {
        chips.push_back(Chip{.key = "pay-room",
                             .label = "Charge to room",
                             .icon = "hotel",
                             .selected = room_,
                             .onPressed = [this] { chooseRoom(); }});
      }
      content.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
    }
    // A split needs two methods and an amount that can be divided: 0.01 cannot be cut into two
    // parts of at least 0.01, while 0.02 just can.
    if (p.splitMethods.size() >= 2 && total >= 0.02) {
      content.push_back(Button{.key = "pay-split", .label = "Split payment", .icon = "call_split", .variant = ButtonVariant::text,
                               .onPressed = [this] { spawnFor(*this, split(), "splitting a check payment"); }});
    }
    if (room_) content.push_back(guestPicker(context, total));
    if (isCash()) {
      // When the text gives no amount, the line below counts it as 0 and reports the full total as
      // short.
      const auto amount = cashReceived(received_.text());
      const double value = amount.value_or(0);
      // The text lives in the controller, so the empty setState only forces a rebuild that
      // refreshes the change line and the main button. Submitting from the field goes through
      // takePayment, which checks the amount itself.
      content.push_back(TextField{.key = "pay-received",
                                  .controller = &received_,
                                  .label = "Cash received",
                                  .selectAllOnFocus = true,
                                  .onChanged = [this](const std::string&) { setState([] {}); },
                                  .onSubmitted = [this, total](const std::string&) { takePayment(total); }});
      // For a total of 450, receiving 500 shows change of 50 and receiving 400 shows short by 50.
      if (value >= total) {
        content.push_back(Text{.key = "pay-change", .text = "Change: " + PriceFormatter::format(value - total), .style = {.color = kGreen}});
      } else {
        content.push_back(Text{.key = "pay-short", .text = "Short by " + PriceFormatter::format(total - value), .style = {.color = kRed}});
      }
    }
    Node main;
    // Charging a room waits for a guest; until then the button has no handler and its label says
    // what is needed.
    if (room_ && !guest_) {
      main = dialogButton("pay-submit", "Choose the guest", {}, false);
    } else if (room_) {
      // A room charge is for the full total and names a guest in place of a method.
      main = sendButton("pay-submit", "Charge to room " + guest_->roomNumber, [this, total] {
        pay(PaymentChoice{.guest = guest_, .method = std::nullopt, .paid = total, .tenders = {}});
      }, true, saving_);
    } else {
      // Any way but cash counts as paying exactly the total, so only a cash amount can fall short
      // here.
      const auto amount = isCash() ? cashReceived(received_.text()) : std::optional<double>(total);
      main = sendButton("pay-submit", "Take payment", [this, total] { takePayment(total); }, coversTotal(amount, total), saving_);
    }
    if (failure_) content.push_back(dialogFailure(context.theme(), "pay-failure", *failure_));
    return AlertDialog{.title = "Pay " + PriceFormatter::format(total),
                       .content = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
                       .actions = {dialogButton("pay-cancel", "Cancel", [this] { closePopup(this->context()); }, !saving_, ButtonVariant::text),
                                   std::move(main)}};
  }

 private:
  // The room is tested first because `method_` may still point at a cash method chosen earlier. No
  // method at all means the cash-only dialog.
  bool isCash() const {
    if (room_) return false;
    return !method_ || props().methods[*method_].methodType == "cash";
  }
  // Writes the total with up to two decimals as text; the field selects everything on focus, so
  // typing replaces it.
  void resetReceived() { received_.setText(typedNumberText(props().check.totals.total, 2)); }
  // Must run inside the caller's setState. `room_` is cleared before isCash() is asked, since that
  // answers false while it is set. Moving between two cash methods keeps the typed amount;
  // choosing another kind puts the total back. The picked guest is kept for a return to the room.
  void chooseMethod(std::size_t index) {
    room_ = false;
    method_ = index;
    if (!isCash()) resetReceived();
  }
  // Calls setState itself, unlike chooseMethod, so its chip calls it directly.
  void chooseRoom() {
    setState([&] {
      room_ = true;
      resetReceived();
    });
    if (!guestsAsked_) {
      // Set before the task starts, so tapping the room chip again during the load does not start
      // a second one.
      guestsAsked_ = true;
      spawnFor(*this, loadGuests(), "loading chargeable guests");
    }
  }
  // Gathers the outcome in locals and touches the view only after checking that it still exists,
  // because the dialog may be closed while the guests load.
  async::Task<void> loadGuests() {
    const auto alive = lifetime();
    // Copied into the coroutine so that the function being awaited does not depend on the view
    // staying alive.
    auto loader = props().loadGuests;
    std::optional<std::vector<ChargeableGuest>> loaded;
    std::string failure;
    try {
      loaded = co_await loader();
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive) co_return;
    // Both results are stored in one step: a successful load sets the list and clears the error, a
    // failed one leaves the list unset and sets the text.
    setState([&] {
      guests_ = std::move(loaded);
      guestError_ = std::move(failure);
    });
  }
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment.
  void pay(PaymentChoice choice) {
    // All ways of paying pass this check, so a tap during a running write is dropped.
    if (saving_) return;
    spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "paying a check");
  }
  // Opens a second dialog over this one and waits for the tenders. The liveness check after the
  // wait covers this dialog going away meanwhile, and a cancelled split returns without sending,
  // leaving the payment as it was.
  async::Task<void> split() {
    if (saving_) co_return;
    const auto alive = lifetime();
    const double total = props().check.totals.total;
    auto tenders = co_await showSplitPaymentDialog(context(), props().splitMethods, total);
    if (!alive || !tenders) co_return;
    std::vector<json> list;
    if (tenders->is_array()) list.assign(tenders->begin(), tenders->end());
    // The tenders take the place of a single method, so guest and method stay unset while `paid`
    // is the whole total.
    pay(PaymentChoice{.guest = std::nullopt, .method = std::nullopt, .paid = total, .tenders = std::move(list)});
  }
  // Reached from the button and from the cash field. The field can submit while the button is
  // disabled, so the amount is checked again here.
  void takePayment(double total) {
    const bool cash = isCash();
    const auto amount = cash ? cashReceived(received_.text()) : std::optional<double>(total);
    // Also protects the dereference of `amount` below, which relies on coversTotal refusing a
    // missing amount.
    if (!coversTotal(amount, total)) return;
    std::optional<PaymentMethodConfig> method;
    if (method_) method = props().methods[*method_];
    // For cash, `paid` is what was handed over, change included: 500 received on a total of 450
    // sends 500. Other methods send 450.
    pay(PaymentChoice{.guest = std::nullopt, .method = std::move(method), .paid = cash ? *amount : total, .tenders = {}});
  }
  // The order of the first three checks matters: after a failed load the list is unset as well, so
  // testing it before the error would show the spinner instead of the message.
  Node guestPicker(BuildContext&, double total) {
    if (!guestError_.empty()) return Text{.key = "pay-guests-error", .text = guestError_, .style = {.color = kRed}};
    if (!guests_) return Center{.child = CircularProgress{.size = 24}};
    if (guests_->empty()) return Text{.text = "No guest in house may charge to their room right now."};
    const std::string search = lowerText(search_);
    Nodes rows;
    for (const ChargeableGuest& guest : *guests_) {
      // The room number must match in full while a name matches on any part, both ignoring case.
      // Searching for 12 finds room 12 but not 112, so a short number does not bring up a long
      // list.
      if (!search.empty() && lowerText(guest.roomNumber) != search && lowerText(guest.guestName).find(search) == std::string::npos) continue;
      const GuestRow row = guestRow(guest, total);
      // The choice is a copy compared by id, so it stays chosen when a search hides its row, and
      // the main button goes on naming that room.
      const bool chosen = guest_ && guest_->id == guest.id;
      rows.push_back(Column{.mainAxisSize = MainAxisSize::min,
                            .children = {Radio{.key = Key("pay-guest-" + std::to_string(guest.id)),
                                               .selected = chosen,
                                               .onSelected = [this, guest] { setState([&] { guest_ = guest; }); },
                                               .enabled = row.selectable,
                                               .label = "Room " + guest.roomNumber + " - " + guest.guestName},
                                         Text{.text = row.subtitle,
                                              .style = {.size = 12, .color = row.selectable ? std::nullopt : std::optional<Color>(kRed)}}}});
    }
    // Only the guest rows scroll, within a height of 220, so the search field and the signing
    // reminder stay in view.
    return Column{.gap = 8,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {TextField{.key = "pay-guest-search",
                                         .hint = "Room number or guest name",
                                         .prefixIcon = "search",
                                         .onChanged = [this](const std::string& text) { setState([&] { search_ = trimText(text); }); }},
                               Box{.maxHeight = 220, .child = Scroll{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
                               Text{.text = "Ask the guest to sign the bill.", .style = {.size = 12}}}};
  }

  // A position in the props' method list; none only when that list is empty, which isCash() treats
  // as cash.
  std::optional<std::size_t> method_;
  bool room_ = false;
  bool guestsAsked_ = false;
  // None until a load succeeds; an empty list means that nobody can be charged.
  std::optional<std::vector<ChargeableGuest>> guests_;
  std::string guestError_;
  std::optional<ChargeableGuest> guest_;
  std::string search_;
  TextController received_;
};

}  // namespace

// ---- the picker ----

Node CourseSeatPicker::build(BuildContext&) const {
  // Draws only what is a real choice: the course row needs more than one course and the seat row
  // more than one seat. With neither, the result is an empty column.
  Nodes sections;
  const int courses = static_cast<int>(settings.courseNames.size());
  if (courses > 1) {
    Nodes chips;
    // Courses count from 1, both in the chips and in what onCourse reports.
    for (int n = 1; n <= courses; ++n) {
      chips.push_back(Chip{.key = Key("course-chip-" + std::to_string(n)),
                           .label = settings.course(n),
                           .selected = n == course,
                           .onPressed = [onCourse = this->onCourse, n] {
                             if (onCourse) onCourse(n);
                           }});
    }
    sections.push_back(Text{.text = "Course", .style = {.weight = 700}});
    sections.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
  }
  if (seats > 1) {
    // Shared reports no seat. The handlers copy the callback instead of capturing the picker,
    // which may be gone by the time of a tap, and skip one that is not set.
    Nodes chips{Chip{.key = "seat-chip-shared", .label = "Shared", .selected = !seat, .onPressed = [onSeat = this->onSeat] {
                       if (onSeat) onSeat(std::nullopt);
                     }}};
    // An unset seat equals no number, so Shared and a numbered chip are never lit together. A seat
    // beyond the count, such as 5 of 4, lights none of them.
    for (int n = 1; n <= seats; ++n) {
      chips.push_back(Chip{.key = Key("seat-chip-" + std::to_string(n)),
                           .label = std::to_string(n),
                           .selected = seat == n,
                           .onPressed = [onSeat = this->onSeat, n] {
                             if (onSeat) onSeat(n);
                           }});
    }
    sections.push_back(Text{.text = "Seat (for splitting the bill)", .style = {.weight = 700}});
    sections.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
  }
  return Column{.key = key, .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(sections)};
}

// ---- openers ----

async::Task<bool> showAddItemDialog(BuildContext& context, Product product, std::vector<ModifierGroupInfo> groups, int seats,
                                    ServiceSettings settings, int course, SaveOf<json> send) {
  AddItemProps props{.product = std::move(product), .groups = std::move(groups), .seats = seats, .settings = std::move(settings),
                     .course = course, .send = std::move(send)};
  // The builder owns a copy of the props, so it does not depend on this function's arguments and
  // can run more than once.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<CheckAddItemDialog>(props, Key("add-item-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 520, .desktopHeightFactor = 0.8, .mobileHeightFactor = 0.8};
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

async::Task<bool> showEditItemDialog(BuildContext& context, CheckItem line, int seats, ServiceSettings settings, SaveOf<json> send) {
  EditItemProps props{.line = std::move(line), .seats = seats, .settings = std::move(settings), .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<CheckEditItemDialog>(props, Key("edit-item-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// None means the sheet was dismissed and an empty list means the main without sides, so the caller
// has to tell the two apart.
async::Task<std::optional<std::vector<std::size_t>>> showSidesSheet(BuildContext& context, std::string mainName,
                                                                    std::vector<SideChoice> sides) {
  SidesProps props{.mainName = std::move(mainName), .sides = std::move(sides)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<CheckSidesSheet>(props, Key("sides-sheet")); };
  const SheetOptions options{.showHandle = true, .initialHeightFactor = 0.65};
  co_return co_await showBottomSheet<std::vector<std::size_t>>(context, options, std::move(builder));
}

std::vector<std::string> defaultVoidReasons() { return {"Customer changed mind", "Wrong item", "Made wrong", "Spilt / dropped"}; }

async::Task<bool> askVoidReason(BuildContext& context, std::string title, bool required, std::vector<std::string> quick,
                                SaveOf<std::string> send) {
  // `required` switches two things that belong together: the field's label and whether an empty
  // reason holds the dialog back or may be sent.
  ReasonDialogProps props{.title = std::move(title), .fieldKey = "reason-field", .fieldLabel = required ? "Reason" : "Reason (optional)",
                          .backKey = "reason-cancel", .backLabel = "Cancel", .confirmKey = "reason-void", .confirmLabel = "Void",
                          .failureKey = "reason-failure", .empty = required ? EmptyReason::waits : EmptyReason::sent,
                          .destructive = true, .send = std::move(send), .suggestions = std::move(quick), .suggestionKey = "reason-quick-"};
  const ReasonDialogOptions options{.maxWidth = 460, .key = "reason-dialog"};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

// Answers "first" or "all", or none when dismissed. `firstCourse` is used only for a kitchen
// check: Starters gives "Cook starters now", while a tab speaks of the first round.
async::Task<std::optional<std::string>> showSendChoice(BuildContext& context, bool tab, std::string firstCourse) {
  const std::string title = tab ? "Send to the bar" : "Send to the kitchen";
  const std::string first = tab ? "Send the first round now" : "Cook " + lowerText(firstCourse) + " now";
  OverlayBuilder builder = [title, first](BuildContext&) -> Node {
    // Each entry sits in its own Builder so that its tap closes the popup through a context inside
    // it. The texts are captured by copy because this lambda's parameters end when it returns.
    auto option = [](Key key, std::string icon, std::string heading, std::string subtitle, std::string answer) -> Node {
      return Builder{.builder = [=](BuildContext& c) -> Node {
        Nodes texts{Text{.text = heading, .style = {.weight = 600}}};
        if (!subtitle.empty()) texts.push_back(Text{.text = subtitle, .style = {.size = 12}});
        return Tappable{.key = key,
                        .onTap = [&c, answer] { closePopup(c, answer); },
                        .label = heading,
                        .child = Box{.padding = EdgeInsets::symmetric(12, 12),
                                     .child = Row{.gap = 12,
                                                  .children = {Icon{.name = icon},
                                                               Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                        .children = std::move(texts)}}}}}};
      }};
    };
    return AlertDialog{.title = title,
                       .content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {option("send-first", "timer", first, "Hold the later courses until you fire them", "first"),
                                                      option("send-all", "send", "Send everything now", "", "all")}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  co_return co_await showResponsiveDialog<std::string>(context, options, std::move(builder));
}

async::Task<void> showHandOver(BuildContext& context, std::string place, KitchenSlip slip, std::string message) {
  Nodes lines{Text{.text = "No connection, so their screen cannot show this yet. " + message}};
  for (const std::string& line : slip.toLines()) lines.push_back(Text{.text = line, .style = {.weight = 600}});
  // The rows are made once and shared with the builder, which copies them into the dialog on each
  // run, so the shared list stays whole for the next one.
  auto content = std::make_shared<Nodes>(std::move(lines));
  OverlayBuilder builder = [place, content](BuildContext& c) -> Node {
    return AlertDialog{.title = "Tell the " + place,
                       .content = SizedBox{.width = 420, .child = Scroll{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                                         .children = *content}}},
                       .actions = {Button{.key = "handover-done", .label = "Done", .onPressed = [&c] { closePopup(c); }}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  co_await showResponsiveDialog<bool>(context, options, std::move(builder));
}

// Puts the bill together before opening: the lines, a divider, the totals and a footer. It shows
// the check as it was passed in and does not follow later changes.
async::Task<void> showBillDialog(BuildContext& context, ServiceCheck check, ServiceSettings settings) {
  Nodes rows;
  for (const BillLine& line : billLines(check)) {
    rows.push_back(Row{.gap = 10,
                       .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Text{.text = checkQuantity(line.quantity), .style = {.weight = 700}},
                                    Expanded{.child = Text{.text = line.label}},
                                    Text{.text = PriceFormatter::format(line.amount)}}});
  }
  rows.push_back(Divider{});
  for (Node& total : checkTotalLines(check, settings, false)) rows.push_back(std::move(total));
  // Only a count of exactly 1 drops the plural: "1 guest", but "0 guests" and "4 guests".
  rows.push_back(Text{.key = "bill-footer",
                      .text = check.number + " · " + std::to_string(check.guests) + " guest" + (check.guests == 1 ? "" : "s") +
                              " · served by " + check.serverName,
                      .style = {.size = 12}});
  auto content = std::make_shared<Nodes>(std::move(rows));
  OverlayBuilder builder = [title = "Bill · " + check.title(), content](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Scroll{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = *content}},
                       .actions = {Button{.key = "bill-done", .label = "Done", .onPressed = [&c] { closePopup(c); }}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  co_await showResponsiveDialog<bool>(context, options, std::move(builder));
}

async::Task<bool> showPayDialog(BuildContext& context, ServiceCheck check, std::vector<PaymentMethodConfig> methods,
                                std::vector<PaymentMethodConfig> splitMethods, GuestLoader loadGuests, SaveOf<PaymentChoice> send) {
  PayProps props{.check = std::move(check), .methods = std::move(methods), .splitMethods = std::move(splitMethods),
                 .loadGuests = std::move(loadGuests), .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<CheckPayDialog>(props, Key("pay-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // A payment that went through closes the dialog with a value; Cancel or a dismissal gives none
  // and becomes false.
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// The first method marked default wins, even if several are. With the third of three marked the
// result is 2; with none marked it is 0, and for an empty list it is none.
std::optional<std::size_t> firstPaymentMethod(const std::vector<PaymentMethodConfig>& methods) {
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (methods[i].isDefault) return i;
  }
  if (methods.empty()) return std::nullopt;
  return 0;
}

GuestRow guestRow(const ChargeableGuest& guest, double total) {
  // A guest without an `available` amount has no limit here. The small margin absorbs rounding in
  // the sums: with 100 available, a total of 100.003 still passes and 100.01 is refused.
  if (guest.available && total > *guest.available + 0.004) {
    return {.subtitle = "Can charge only " + PriceFormatter::format(*guest.available) + " more", .selectable = false};
  }
  // The casts make day and month print as plain numbers, day first and without leading zeros: 5
  // March gives "Leaves 5/3".
  std::string subtitle = "Leaves " + std::to_string(static_cast<unsigned>(guest.departureDate.day())) + "/" +
                         std::to_string(static_cast<unsigned>(guest.departureDate.month()));
  // What the guest owes is mentioned only when above zero; a settled or negative balance adds
  // nothing.
  if (guest.balance > 0) subtitle += " · owes " + PriceFormatter::format(guest.balance);
  return {.subtitle = std::move(subtitle), .selectable = true};
}
