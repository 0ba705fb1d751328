#pragma once
// One screen for three console routes, chosen by a page index: 1 the platform users, 3 the businesses,
// any other the overview.

#include "ui/view.hpp"

struct PlatformManagementProps {
  int page = 0;
};

class PlatformManagementScreen final : public ui::StatefulViewOf<PlatformManagementProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // The index a route names by word: "users" 1, "tenants" 3, anything else 0.
  static int pageIndex(std::string_view word);
};
