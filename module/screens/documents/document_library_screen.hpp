#pragma once
// The business's file library at "/documents": totals, search and filters, one tile per file, and the
// dialog that adds a file or edits its details. PDF files open in the document viewer, images in a
// zoomable dialog, anything else goes to the save dialog.

#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/documents/business_document.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The icon of a file by its content type.
std::string libraryFileIcon(const std::string& contentType);
// "Licence or permit · No. L-7 · Main shop".
std::string libraryFirstLine(const BusinessDocument& document);
// "permit.pdf · 12 KB · version 2 · archived".
std::string librarySecondLine(const BusinessDocument& document);
// The expiry chip's text and colour (0xRRGGBB), none when the status shows nothing.
struct ExpiryChip {
  std::string text;
  std::uint32_t colour = 0;
  bool operator==(const ExpiryChip&) const = default;
};
std::optional<ExpiryChip> libraryExpiryChip(const BusinessDocument& document);

// The body of the image dialog: the title, the zoomable image, and "Download" and "Close".
ui::Node libraryImagePane(const std::string& title, std::shared_ptr<const std::vector<std::uint8_t>> image,
                          double imageHeight, std::function<void()> onDownload, std::function<void()> onClose);

class DocumentLibraryScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  LibraryQuery query() const { return LibraryQuery{search_, category_, expiry_, archived_}; }
  void refresh();
  async::Task<void> open(BusinessDocument document);
  async::Task<void> download(BusinessDocument document, std::optional<std::string> bytes = std::nullopt);
  async::Task<void> print(BusinessDocument document);
  async::Task<void> uploadNewVersion(BusinessDocument document);
  async::Task<void> toggleArchived(BusinessDocument document);
  async::Task<void> remove(BusinessDocument document);
  // Tells why a write failed; after an unknown outcome the library is read again.
  void showWriteFailure(std::exception_ptr failure);
  async::Task<void> editDetails(std::optional<BusinessDocument> document);

 private:
  ui::Node summaryCards();
  ui::Node filters(ui::BuildContext& context);
  ui::Node list(ui::BuildContext& context);
  ui::Node tile(ui::BuildContext& context, const BusinessDocument& document);
  async::Task<void> menu(BusinessDocument document, ui::Rect anchor);
  async::Task<void> showImage(BusinessDocument document, std::string bytes);
  void toggleExpiry(const std::string& value);

  ui::TextController searchField_;
  std::string search_;
  std::string category_;
  std::string expiry_;
  bool archived_ = false;
};
