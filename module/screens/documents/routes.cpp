// The document library and designer.

#include "screens/documents/document_designer_screen.hpp"
#include "screens/documents/document_library_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// The designer's path lies under the library's, and both screens are given the same M::documents.
void addDocumentsRoutes(RouteTable& table) {
  table.page(109, "/documents", "documents", screen<DocumentLibraryScreen>(M::documents));
  table.page(110, "/documents/designer", "document-designer", screen<DocumentDesignerScreen>(M::documents));
}

// The function is passed uncalled; its pages are added when a table is handed to it.
const RouteRegistration kDocumentsRoutes{RouteShell::business, addDocumentsRoutes};

}  // namespace

}  // namespace pos_routes
