#pragma once
// The registered builder of a page of one record: the page's props with the record's id taken from the
// request's path parameter (0 when the request has none), every other prop at its default.
//
//   const ScreenRegistration<WarehouseDetailScreen> kWarehouseDetailScreen{
//       ScreenModule::warehouse, recordScreen<WarehouseDetailScreen>("warehouseId", &WarehouseDetailProps::warehouseId)};

#include <cstdint>
#include <utility>

#include "screens/shared/screen_registry.hpp"

template <typename S, typename Props>
ScreenBuilder recordScreen(const char* parameter, std::int64_t Props::*id) {
  return [parameter, id](const ScreenRequest& request) {
    Props props{};
    props.*id = request.id(parameter).value_or(0);
    return ui::view<S>(std::move(props));
  };
}
