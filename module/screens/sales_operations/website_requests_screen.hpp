#pragma once
// What customers send from the business's website (quotes, custom orders, questions), at
// "/sales/website-requests"; and the banner module pages show above themselves (`WithWebsiteRequests`)
// with the count of that module's open requests, which opens a sheet of them. A request opens in a
// dialog where staff note what they did and mark it contacted or closed.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace website_requests {

using Request = nlohmann::ordered_json;

// The banner's text for a module's requests; none when no request is open.
std::optional<std::string> bannerText(const std::vector<Request>& requests);
// The body a status change sends: the status and the notes trimmed.
nlohmann::json updateBody(const std::string& status, const std::string& notes);

}  // namespace website_requests

struct WebsiteRequestsBar {
  ui::Key key = {};
  std::string moduleKey = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A module's page under the banner of its website requests.
struct WithWebsiteRequests {
  ui::Key key = {};
  std::string moduleKey = {};
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

class WebsiteRequestsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
