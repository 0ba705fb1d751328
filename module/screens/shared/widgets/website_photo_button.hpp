#pragma once
// A small button that adds or changes the one photo a record shows on the business's website. The owner
// uploads the picked picture (`onPicked`).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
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
  std::shared_ptr<async::Worker> reader_;  // reads the picked file off the UI thread
};
