/*
 * Shows a split payment as editable rows and hands back the tender records on confirmation. The
 * view keeps no amounts of its own beyond the field texts: typing, adding, removing and choosing a
 * method go to a `SplitPaymentForm` inside `setState`, and the rebuild reads the rows, the
 * remainder and the button states back from it. Text controllers are kept per method id beside the
 * form, so an action that moves a method in or out of a row has to update both.
 */
#include "screens/shared/split_payment_dialog.hpp"

#include <map>
#include <memory>

#include "core/utils/price_formatter.hpp"
#include "screens/shared/split_payment_form.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/number_entry.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

struct SplitProps {
  std::vector<PaymentMethodConfig> methods;
  // In currency units, not cents; the form rounds it to whole cents, so 12.5 becomes 1250.
  double total = 0;
};

class SplitPaymentView final : public ui::StatefulViewOf<SplitProps> {
 public:
  // Runs again after each `setState`, so one typed amount also refreshes the remainder line, the
  // limit hints and whether the split can be confirmed.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    SplitPaymentForm& form = *form_;
    Nodes rows;
    for (std::size_t row = 0; row < form.rowCount(); ++row) rows.push_back(rowNode(context, row));
    if (form.showsAdd()) {
      rows.push_back(Button{.label = "Add payment method", .icon = "add", .variant = ButtonVariant::outlined,
                            .onPressed = [this] { setState([this] { form_->add(); }); },
                            .enabled = form.canAdd()});
    }
    rows.push_back(Text{.text = "Collect each amount before confirming.", .style = {.color = theme.colors.onSurfaceVariant}});
    return dialogBody(16, {
                Text{.text = form.title(), .style = theme.text.titleMedium.merge({.weight = 700}), .maxLines = 1},
                Flexible{.child = Scroll{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .children = std::move(rows)}}},
                Row{.gap = 8,
                    .mainAxisAlignment = MainAxisAlignment::end,
                    .children = {Button{.label = "Cancel", .variant = ButtonVariant::text,
                                        .onPressed = [this] { closePopup(this->context()); }},
                                 Button{.label = "Confirm payments",
                                        .onPressed = [this] { closePopup(this->context(), form_->result()); },
                                        .enabled = form.canConfirm()}}},
            });
  }

 protected:
  // The form is made once per opened dialog and before the first build, which dereferences it.
  // Later rebuilds keep using it, so entered amounts survive them.
  void initState() override { form_ = std::make_unique<SplitPaymentForm>(props().methods, props().total); }

 private:
  // A method without an id falls back to 0, so two such methods would share one key and one
  // controller; the form expects ids on the methods it is offered.
  std::int64_t idOf(std::size_t row) const { return form_->method(row).id.value_or(0); }

  ui::Node rowNode(ui::BuildContext& context, std::size_t row) {
    using namespace ui;
    const Theme& theme = context.theme();
    SplitPaymentForm& form = *form_;
    const PaymentMethodConfig& method = form.method(row);
    std::vector<DropdownOption> options;
    // Methods taken by another row stay in the list but are disabled, while the row's own method
    // stays enabled so that the dropdown can show its current value.
    for (std::size_t i = 0; i < form.offered().size(); ++i)
      options.push_back({.value = std::to_string(form.offered()[i].id.value_or(0)),
                         .label = form.offered()[i].name,
                         .enabled = form.selectable(row, i)});
    Nodes picker{Expanded{.child = Dropdown{
                              .key = "split-method-" + std::to_string(row),
                              .value = std::to_string(idOf(row)),
                              .options = std::move(options),
                              .onChanged = [this, row](const std::optional<std::string>& chosen) { choose(row, chosen); },
                              .label = "Payment method"}}};
    if (form.canRemove(row)) {
      picker.push_back(IconButton{.icon = "remove_circle_outline",
                                  .onPressed = [this, row] { setState([this, row] { removeRow(row); }); },
                                  .tooltip = "Remove payment"});
    }
    Nodes column{Row{.gap = 8, .children = std::move(picker)}};
    // The last row has no field because its amount is worked out, not typed: with a total of 50.00
    // and 20.00 entered above, it shows 30.00 as remaining.
    if (!form.isLast(row)) {
      // Key and controller follow the method id, not the row index. When a row above is removed
      // and the indexes shift, a field therefore keeps the text that belongs to its method.
      column.push_back(TextField{.key = "split-amount-" + std::to_string(idOf(row)),
                                 .controller = &amounts_[idOf(row)],
                                 .label = "Amount collected",
                                 .filters = {numberEntryFilter({.decimals = 2})},
                                 .onChanged = [this, row](const std::string& text) {
                                   setState([this, row, text] { form_->enterAmount(row, text); });
                                 }});
    } else {
      column.push_back(Text{.text = form.remainderLine(), .style = {.weight = 600}});
    }
    if (method.requiresReference) {
      column.push_back(TextField{.key = "split-reference-" + std::to_string(idOf(row)),
                                 .controller = &references_[idOf(row)],
                                 .label = method.referenceLabel,
                                 .maxLength = 100,
                                 .onChanged = [this, row](const std::string& text) {
                                   setState([this, row, text] { form_->setReference(row, text); });
                                 }});
    }
    if (const auto limits = form.limitsLine(row))
      column.push_back(Text{.text = *limits, .style = {.size = 12, .color = theme.colors.error}});
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }

  // The removed method's amount and reference go with the row; controllers stay (fields may hold them).
  void removeRow(std::size_t row) {
    // Both controllers are cleared before the form drops the row, since afterwards the same index
    // stands for the next row and `idOf` would name another method.
    amounts_[idOf(row)].clear();
    references_[idOf(row)].clear();
    form_->remove(row);
  }

  // Finds the offered method whose id, written as text, equals the dropdown's value, and stops at
  // the first match. No choice or an unknown value changes nothing.
  void choose(std::size_t row, const std::optional<std::string>& chosen) {
    if (!chosen) return;
    for (std::size_t i = 0; i < form_->offered().size(); ++i) {
      if (std::to_string(form_->offered()[i].id.value_or(0)) != *chosen) continue;
      setState([this, row, i] {
        // `idOf(row)` still names the old method here and the new one after `chooseMethod`, so
        // this line must stay ahead of that call.
        references_[idOf(row)].clear();
        form_->chooseMethod(row, i);
        // The amount field of the row shows the row's stored amount again; the reference starts empty.
        amounts_[idOf(row)].setText(form_->isLast(row) ? std::string() : form_->amountText(row));
        references_[idOf(row)].setText(form_->reference(row));
      });
      return;
    }
  }

  std::unique_ptr<SplitPaymentForm> form_;
  // Fields hold pointers to these controllers. A `std::map` keeps the addresses of its entries
  // when others are added, so a controller first created for a new row leaves the existing fields'
  // pointers valid.
  std::map<std::int64_t, ui::TextController> amounts_;     // by method id
  std::map<std::int64_t, ui::TextController> references_;  // by method id
};

}  // namespace

async::Task<std::optional<nlohmann::json>> showSplitPaymentDialog(ui::BuildContext& context,
                                                                  std::vector<PaymentMethodConfig> methods,
                                                                  double total) {
  SplitProps props{std::move(methods), total};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The builder carries its own copy of the props, so it does not depend on the caller's
  // arguments.
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<SplitPaymentView>(props); };
  co_return co_await ui::showResponsiveDialog<nlohmann::json>(context, options, builder);
}
