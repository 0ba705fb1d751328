// A small application module for the renderer tests: Inter text, an icon, a text field and a button.
#include "ui/ui.hpp"

namespace {

class ProbePage final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    return ui::Box{.padding = ui::EdgeInsets::all(24),
                   .color = context.theme().scaffoldBackground,
                   .child = ui::Column{.gap = 12,
                                       .children = {
                                           ui::Text{.text = "Tavrin renders", .style = context.theme().text.headlineMedium},
                                           ui::Text{.text = "Order #1042", .selectable = true},
                                           ui::Row{.gap = 8, .children = {ui::Icon{.name = "search", .size = 32},
                                                                          ui::Icon{.name = "shopping_cart", .size = 32}}},
                                           ui::TextField{.label = "Name", .hint = "Your name"},
                                           ui::Button{.label = "Save", .icon = "save", .onPressed = [] {}},
                                       }}};
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int, const char* const*, ui::Engine* engine) {
  engine->runApp(ui::view<ProbePage>());
}
