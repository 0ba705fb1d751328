#pragma once
// The business's requests for quotation at "/purchases/rfqs": a search over number and title, a status
// filter with its chips, a table sorted by its headers on wide windows and cards on narrow ones, 15 to a
// page, and the way to a new request and to each request's page. The list reloads when the device comes
// back online.

#include <string>

#include "async/stream.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

class RequestForQuotationScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr int kPageSize = 15;

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _clearFilters();
  void _refresh();

  const std::string& searchText() const { return searchText_; }
  const std::string& statusFilter() const { return statusFilter_; }
  int page() const { return page_; }
  const RfqSortState& sortState() const { return sort_; }

 private:
  ui::Node searchAndFilters(bool dark, bool wide);
  ui::Node statusFilterField(bool dark);
  ui::Node body(ui::BuildContext& context, bool dark, bool wide);
  void open(const RequestForQuotation& rfq);
  void goTo(const std::string& location, bool replace);

  ui::TextController search_;
  ui::ScrollController tableScroll_;
  std::string searchText_;
  std::string statusFilter_ = "all";
  int page_ = 1;
  RfqSortState sort_;
  ServerReturnReload serverReturn_;
  int searchListener_ = -1;
};
