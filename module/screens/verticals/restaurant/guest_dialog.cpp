/*
 * Collects whom a check is for and turns the answer into an open-check call. The view keeps two
 * pieces of state, the picked customer and the name field: _find fills both, change empties both,
 * and _done reads both into one GuestAnswer. guestDialogReady decides whether the button is
 * enabled and whether _done goes on. guestOpening wraps an open call into the send that receives
 * that answer.
 */
#include "screens/verticals/restaurant/guest_dialog.hpp"

#include "core/utils/text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/avatar.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui;

// Takes `saving_`, `failure_` and saveWhileOpen from SaveSheet; this class adds what the user
// picks or types.
class GuestDialogView final : public SaveSheet<GuestDialogTexts> {
 public:
  Node build(BuildContext& context) override {
    const GuestDialogTexts& texts = props();
    const Theme& theme = context.theme();
    Nodes rows;
    if (customer_) {
      // Keeps the second line from being blank for a customer without a phone.
      const std::string second = customer_->phone.empty() ? "Registered customer" : customer_->phone;
      rows.push_back(Row{.gap = 12,
                         .children = {Avatar{.name = customer_->label, .size = 40},
                                      Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.key = "guest-customer", .text = customer_->label,
                                                                                 .style = {.weight = 600}, .maxLines = 1},
                                                                            Text{.key = "guest-customer-phone", .text = second,
                                                                                 .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                 .maxLines = 1}}}},
                                      Button{.key = "guest-change", .label = "Change", .variant = ButtonVariant::text,
                                             .onPressed = [this] { change(); }}}});
    } else {
      rows.push_back(Button{.key = "guest-find", .label = "A registered customer", .icon = "person_search",
                            .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, _find(), "finding the guest's customer record"); }, .expand = true});
    }
    rows.push_back(Row{.gap = 10,
                       .children = {Expanded{.child = Divider{}},
                                    Text{.text = customer_ ? "shown as" : "or just a name",
                                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                    Expanded{.child = Divider{}}}});
    // The empty setState rebuilds the dialog on typing, so that _ready() is asked again with the
    // new text. Without it the main button would keep the state it had before the edit.
    rows.push_back(TextField{.key = "guest-name", .controller = &name_, .label = texts.nameLabel,
                             .helper = texts.nameHelp.value_or(""), .autofocus = true,
                             .onChanged = [this](const std::string&) { setState(); },
                             .onSubmitted = [this](const std::string&) { _done(); }});
    if (failure_ && !failure_->empty()) rows.push_back(dialogFailure(theme, "guest-failure", *failure_));
    return AlertDialog{
        .title = texts.title,
        .content = Box{.width = 440,
                       .child = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
        .actions = {Button{.key = "guest-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "guest-submit", .label = texts.actionLabel, .onPressed = [this] { _done(); },
                           .enabled = _ready(), .loading = saving_}}};
  }

  bool _ready() const { return guestDialogReady(customer_.has_value(), props().nameRequired, name_.text()); }

  void _done() {
    // Submitting from the text field does not pass the button's `enabled` flag, so both conditions
    // are checked again here.
    if (saving_ || !_ready()) return;
    // With a customer picked the name may have been blanked by hand: "  " is then sent as the
    // label "" beside the customer.
    spawnFor(*this, saveWhileOpen(props().send, GuestAnswer{.customer = customer_, .label = trimText(name_.text())}, true),
             "the guest");
  }

  async::Task<void> _find() {
    // Taken before the wait, because the dialog may be closed while the lookup is open; touching
    // members after that would use a destroyed view.
    const auto alive = lifetime();
    auto picked = co_await showCustomerLookup(context());
    if (!alive || !picked) co_return;
    setState([&] {
      // The label is copied into the field before the next line moves the record out of `picked`.
      // It overwrites a name typed earlier.
      name_.setText(picked->label);
      customer_ = std::move(*picked);
    });
  }

 private:
  void change() {
    setState([&] {
      // The name goes with the customer, since it was filled in from that record; left behind, it
      // would pass as a typed name.
      customer_.reset();
      name_.clear();
    });
  }

  std::optional<PickedCustomer> customer_;
  TextController name_;
};

}  // namespace

bool guestDialogReady(bool customerPicked, bool nameRequired, const std::string& name) {
  // With a required name and no customer, " " trims to "" and gives false, while " Ann " gives
  // true.
  return customerPicked || !nameRequired || !trimText(name).empty();
}

Node guestDialog(const GuestDialogTexts& texts) { return view<GuestDialogView>(texts, Key("guest-dialog")); }

SaveOf<GuestAnswer> guestOpening(SaveOf<RestaurantServiceRepository::OpenCheckOptions> open) {
  return [open = std::move(open)](GuestAnswer guest) -> async::Task<std::optional<std::string>> {
    RestaurantServiceRepository::OpenCheckOptions options{.label = guest.label};
    // An id of 0 counts as no id: the check is then opened under the label alone.
    if (guest.customer && guest.customer->customerId != 0) options.customerId = guest.customer->customerId;
    co_return co_await open(std::move(options));
  };
}
