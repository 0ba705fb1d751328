#pragma once
// The editor of a product's primary and gallery images. It uploads nothing: picked files go to the owner
// (`onNewImages`), which uploads them and hands their addresses back through the props.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/ui.hpp"

struct ImagePickerProps {
  std::optional<std::string> primaryImageUrl = {};
  std::vector<std::string> imageUrls = {};
  // Newly picked local files not yet uploaded (the whole pending list each time).
  std::function<async::Task<void>(std::vector<std::string> files)> onNewImages = {};
  std::function<void(const std::string& address)> onPrimaryImageChanged = {};
  std::function<void(const std::string& address)> onImageRemoved = {};
  bool isDark = false;
  int maxImages = 10;
};

class ImagePickerWidget : public ui::StatefulViewOf<ImagePickerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Images in all: the gallery, the primary one and the files waiting for their upload.
  int imagesInUse() const;

 private:
  ui::Node addArea(ui::BuildContext& context);
  ui::Node tile(ui::BuildContext& context, ui::Node picture, std::function<void()> onRemove,
                std::function<void()> onStar, bool primary);
  ui::Node addressPicture(const std::optional<std::string>& address) const;

  async::Task<void> chooseSource();
  async::Task<void> pickFromGallery();
  void pickFromCamera();
  async::Task<void> addFiles(std::vector<std::string> files);
  void removePending(std::size_t index);
  void snack(const std::string& message);

  std::vector<std::string> pending_;
};
