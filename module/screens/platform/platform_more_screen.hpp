#pragma once
// The console's "More" page: a grouped directory of the console's pages, one tile each, so that the
// compact console reaches every page.

#include <string>
#include <vector>

#include "ui/consumer_view.hpp"

struct PlatformMoreLink {
  std::string icon;
  std::string title;
  std::string subtitle;
  std::string route;
  ui::Color color;
};

struct PlatformMoreGroup {
  std::string title;
  std::vector<PlatformMoreLink> links;
};

const std::vector<PlatformMoreGroup>& platformMoreGroups();
// Two columns from 600 wide, else one.
int platformMoreColumns(double width);

class PlatformMoreScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node tile(ui::BuildContext& context, const PlatformMoreLink& link, bool dark);
};
