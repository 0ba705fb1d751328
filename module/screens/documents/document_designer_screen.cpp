#include "screens/documents/document_designer_screen.hpp"

#include "core/components/standard_page.hpp"
#include "screens/documents/document_designer_content.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/ui.hpp"

namespace {

const ScreenRegistration<DocumentDesignerScreen> kDocumentDesignerScreen{ScreenModule::documents};

}  // namespace

ui::Node DocumentDesignerScreen::build(ui::BuildContext&) {
  using namespace ui;
  return Column{.children = {Box{.padding = EdgeInsets::all(16),
                                 .child = TavrinPageHeader{.icon = "design_services", .title = "Document designs",
                                                           .subtitle = "How your invoices, quotes and receipts look"}},
                             Expanded{.child = ui::view<DocumentDesignerContent>()}}};
}
