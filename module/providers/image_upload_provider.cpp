/*
 * Uploads and deletes product images and mirrors the outcome in a state that screens can watch.
 * Files go up strictly in sequence, an address joining the state as soon as its upload succeeds. A
 * failure derived from `std::exception` becomes text in the state and does not reach the caller as
 * an exception.
 */
#include "providers/image_upload_provider.hpp"

#include "core/utils/screen_text.hpp"
#include "data/services/api_service.hpp"

ImageUploadState ImageUploadState::copyWith(Changes changes) const {
  return ImageUploadState{
      .isUploading = changes.isUploading.value_or(isUploading),
      .uploadedUrls = changes.uploadedUrls ? std::move(*changes.uploadedUrls) : uploadedUrls,
      .error = changes.error ? std::move(*changes.error) : error,
  };
}

async::Task<std::vector<std::string>> ImageUploadNotifier::uploadProductImages(std::int64_t productId,
                                                                               std::vector<std::string> files) {
  auto self = shared_from_this();
  // The given but empty optional clears the last message; leaving `.error` out would keep it.
  setState(state().copyWith({.isUploading = true, .error = std::optional<std::string>()}));
  std::vector<std::string> uploaded;
  std::optional<std::string> failure;
  for (const auto& file : files) {
    try {
      auto url = co_await service_->uploadProductImage(productId, file);
      uploaded.push_back(url);
      // Read after the await, so an address that `deleteImage` removed during the upload is not
      // brought back.
      auto urls = state().uploadedUrls;
      urls.push_back(std::move(url));
      setState(state().copyWith({.uploadedUrls = std::move(urls)}));
    } catch (const std::exception& error) {
      failure = exceptionMessage(error);
    }
    if (failure) break;
  }
  if (failure) {
    // With files A, B and C and a failure at B, A stays in `uploadedUrls` although the caller gets
    // an empty list, and C is not sent.
    setState(state().copyWith({.isUploading = false, .error = failure}));
    co_return std::vector<std::string>{};
  }
  setState(state().copyWith({.isUploading = false}));
  co_return uploaded;
}

async::Task<void> ImageUploadNotifier::deleteImage(std::string imageUrl) {
  auto self = shared_from_this();
  std::optional<std::string> failure;
  try {
    co_await service_->deleteImage(imageUrl);
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
  }
  if (failure) {
    setState(state().copyWith({.error = failure}));
    co_return;
  }
  auto urls = state().uploadedUrls;
  // Removes every entry equal to the address; one that is not listed changes nothing.
  std::erase(urls, imageUrl);
  setState(state().copyWith({.uploadedUrls = std::move(urls)}));
}

const state::StateNotifierProvider<ImageUploadNotifier> imageUploadProvider{
    [](state::Ref&) { return std::make_shared<ImageUploadNotifier>(std::make_unique<ImageUploadService>(ApiService::instance())); },
    {.name = "imageUpload"}};
