#pragma once
// A loopback screen test over sections of the pharmacy hub: the router over the sections given by route
// and section number, the POSTs the server took at a path, and a move to another route. The device has
// seen the walkthrough already (so it does not start by itself over the sections), unless the test asks
// for a fresh profile.

#include <string>
#include <utility>
#include <vector>

#include "data/services/storage_service.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "support/loopback_screen_test.hpp"

// Stores that the pharmacy walkthrough was seen and finished on this device.
inline void markPharmacyTourSeen(async::ManualLoop& loop) {
  loop.await(StorageService::saveBool("tavrin_pharmacy_vertical_coach_seen_v1", true));
  loop.await(StorageService::saveBool("tavrin_pharmacy_vertical_coach_completed_v1", true));
}

class PharmacyHubTest : public LoopbackScreenTest {
 protected:
  explicit PharmacyHubTest(const std::vector<std::string>& rights, bool tourSeen = true) : LoopbackScreenTest(rights) {
    if (tourSeen) markPharmacyTourSeen(tester.loop());
  }

  void startHub(const std::vector<std::pair<std::string, int>>& sections, const std::string& initial) {
    std::vector<router::Route<ui::Node>> routes;
    for (const auto& [path, section] : sections) {
      const int index = section;
      routes.push_back({.path = path, .builder = [index](const router::RouteState&) -> ui::Node {
                          return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = index});
                        }});
    }
    startRouter(std::move(routes), initial);
  }

  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> sent;
    for (auto& request : server.requestsTo(path)) {
      if (request.method == "POST") sent.push_back(std::move(request));
    }
    return sent;
  }

  void go(const std::string& location) {
    appRouter->go(location);
    tester.pump();
  }
};
