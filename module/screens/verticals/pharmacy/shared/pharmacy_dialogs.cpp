#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "core/utils/text.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace pharmacy {

bool formSheetNarrow(double windowWidth) { return windowWidth < kFormSheetNarrowBelow; }

double formSheetMaxWidth(double windowWidth) {
  if (windowWidth >= 900) return 960;
  if (windowWidth >= 700) return 860;
  return windowWidth;
}

namespace {

struct FormSheetProps {
  FormDialog form;
  bool narrow = false;
};

class FormSheetView final : public ui::StatefulViewOf<FormSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const FormDialog& form = props().form;
    const bool narrow = props().narrow;
    Nodes fields = form.fieldsBuilder ? form.fieldsBuilder(context, [this] { setState(); }) : Nodes{};
    Nodes body{Form{.controller = &form_,
                    .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}};
    if (error_) {
      body.push_back(Text{.key = "form-sheet-error", .text = *error_, .style = {.size = 13, .color = Color::rgb(0xEF4444)}});
    }
    Node cancel = Button{.key = "form-sheet-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { close(false); })};
    Node save = Button{.key = "form-sheet-save", .label = form.saveLabel, .icon = "check",
                       .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { startSave(); }),
                       .loading = saving_};
    Node buttons = narrow ? Node(Row{.gap = 12, .children = {Expanded{.child = cancel}, Expanded{.child = save}}})
                          : Node(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .children = {cancel, save}});
    Nodes sheet;
    if (narrow) sheet.push_back(Center{.child = Box{.margin = EdgeInsets::only(0, 8, 0, 0), .width = 44, .height = 4,
                                                    .color = context.theme().colors.outline, .radius = BorderRadius::all(2)}});
    sheet.push_back(Box{.padding = EdgeInsets::only(20, 14, 8, 10),
                        .child = Row{.gap = 8, .children = {
                                         Expanded{.child = Text{.text = form.title, .style = {.size = 20, .weight = 700}}},
                                         IconButton{.key = "form-sheet-close", .icon = "close",
                                                    .onPressed = [this] { close(false); }, .tooltip = "Close"}}}});
    sheet.push_back(Divider{.thickness = 1, .space = 1});
    sheet.push_back(Flexible{.child = Scroll{.child = Box{.padding = EdgeInsets::all(20),
                                                          .child = Column{.gap = 14,
                                                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(body)}}}});
    sheet.push_back(Divider{.thickness = 1, .space = 1});
    sheet.push_back(Box{.padding = EdgeInsets::symmetric(20, 12), .child = buttons});
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(sheet)};
  }

 private:
  void close(bool saved) { ui::closePopup(context(), saved); }

  void startSave() {
    setState([&] { error_.reset(); });
    if (!form_.validate()) return;
    setState([&] { saving_ = true; });
    ui::spawnFor(*this, save(), "pharmacy form save");
  }

  async::Task<void> save() {
    const auto alive = lifetime();
    const ui::PopupHandle popup = ui::popupOf(context());
    auto onSave = props().form.onSave;
    std::optional<std::string> failure;
    try {
      if (onSave) co_await onSave();
    } catch (const std::exception& error) {
      failure = withoutExceptionPrefix(error.what());
    } catch (...) {
      failure = std::string("The form could not be saved.");
    }
    // Closed meanwhile (the close button stays on while saving): neither closed again nor a failure shown.
    if (!alive.alive() || !popup.isOpen()) co_return;
    if (!failure) {
      popup.close(true);
      co_return;
    }
    setState([&] {
      error_ = failure;
      saving_ = false;
    });
  }

  ui::FormController form_;
  bool saving_ = false;
  std::optional<std::string> error_;
};

struct CheckedTextFieldProps {
  ui::TextField field;
  std::function<std::optional<std::string>()> check = {};
};

class CheckedTextFieldView final : public ui::StatefulViewOf<CheckedTextFieldProps>, public ui::FormFieldState {
 public:
  ui::Node build(ui::BuildContext&) override {
    ui::TextField field = props().field;
    field.error = error_;
    auto changed = field.onChanged;
    field.onChanged = [this, changed](const std::string& text) {
      if (!error_.empty()) setState([&] { error_.clear(); });
      if (changed) changed(text);
    };
    return field;
  }
  bool validate() override {
    const auto problem = props().check ? props().check() : std::nullopt;
    setState([&] { error_ = problem.value_or(""); });
    return !problem;
  }
  void reset() override { setState([&] { error_.clear(); }); }

 protected:
  void initState() override {
    if (const ui::FormScope* form = context().find<ui::FormScope>(); form && form->controller) {
      form_ = *form;
      form_.controller->add(this);
    }
  }
  void dispose() override {
    if (form_.controller) form_.controller->remove(this);
  }

 private:
  std::string error_;
  ui::FormScope form_;
};

}  // namespace

ui::Node checkedTextField(ui::TextField field, std::function<std::optional<std::string>()> check) {
  return ui::view<CheckedTextFieldView>(CheckedTextFieldProps{.field = std::move(field), .check = std::move(check)});
}

async::Task<bool> showFormDialog(ui::BuildContext& context, FormDialog form, bool barrierDismissible) {
  const ui::Size window = context.metrics().size;
  const bool narrow = formSheetNarrow(window.width);
  FormSheetProps props{.form = std::move(form), .narrow = narrow};
  ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<FormSheetView>(props); };
  std::optional<bool> saved;
  if (narrow) {
    ui::SheetOptions options{.barrierDismissible = barrierDismissible, .showHandle = false, .maxHeightFactor = 0.92, .radius = 18};
    saved = co_await ui::showBottomSheet<bool>(context, options, std::move(content));
  } else {
    const double width = std::min(formSheetMaxWidth(window.width), window.width - 96);
    ui::DialogOptions options{.barrierDismissible = barrierDismissible, .width = width, .minWidth = std::min(280.0, width),
                              .maxWidth = width, .heightFactor = 0.90, .margin = 24};
    saved = co_await ui::showDialog<bool>(context, options, std::move(content));
  }
  co_return saved.value_or(false);
}

}  // namespace pharmacy
