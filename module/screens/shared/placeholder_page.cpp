#include "screens/shared/placeholder_page.hpp"

#include "ui/layout.hpp"
#include "ui/text.hpp"

ui::Node placeholderPage(const ScreenRequest& request) {
  return ui::Center{.child = ui::Text{.text = request.route, .style = {.size = 20}}};
}
