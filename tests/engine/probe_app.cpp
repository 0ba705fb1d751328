// A small application module for the renderer tests: Inter text, an icon, a text field and a button.
// Given "--late", it puts its page up a while after its entry returned, as a module whose start awaits
// work on other threads does.
#include <chrono>
#include <string>

#include "async/task.hpp"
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

async::Task<void> showLater(ui::Engine* engine) {
  co_await async::sleep(std::chrono::milliseconds(100));
  engine->runApp(ui::view<ProbePage>());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv, ui::Engine* engine) {
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--late") {
      async::spawn(showLater(engine), "the probe's late start");
      return;
    }
  }
  engine->runApp(ui::view<ProbePage>());
}
