#pragma once
// A small button that adds or changes the one photo a record shows on the business's website. The owner
// uploads the picked picture (`onPicked`): a JPEG at most 1600 pixels wide, of quality 85.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/ui.hpp"

struct WebsitePhotoProps {
  std::optional<std::string> photoUrl = {};
  std::function<async::Task<void>(std::vector<std::uint8_t> bytes, std::string fileName)> onPicked = {};
};

class WebsitePhotoButton : public ui::StatefulViewOf<WebsitePhotoProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> pick();

  bool busy_ = false;
};
