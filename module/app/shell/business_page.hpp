#pragma once
// A page of a business's workspace, built only while the business and session it was first shown in are
// in use and no switch or sign-out is taking the pages down (`PageFence`). A page of the business left shows
// nothing until the router leaves it, so it reads, polls and stores nothing under the next business.
//
//   PosRouteBuilders builders{.businessPage = [](ui::Node page) { return businessPage(std::move(page)); }, ...};

#include "providers/page_fence.hpp"
#include "ui/consumer_view.hpp"

struct BusinessPageProps {
  ui::Node page;
};

class BusinessPage final : public ui::ConsumerStatefulViewOf<BusinessPageProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  PageFenceHost host_;
};

ui::Node businessPage(ui::Node page);
