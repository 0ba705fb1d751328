#include "screens/documents/document_library_screen.hpp"

#include <chrono>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/file_bytes.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "docs/page_format.hpp"
#include "providers/document_library_providers.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/images.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

constexpr std::uint32_t kDocumentLibraryScreenGreen = 0x10B981;
constexpr std::uint32_t kAmber = 0xF59E0B;
constexpr std::uint32_t kDocumentLibraryScreenRed = 0xEF4444;
constexpr std::uint32_t kBlue = 0x2563EB;

const ScreenRegistration<DocumentLibraryScreen> kDocumentLibraryScreen{ScreenModule::documents};



struct PickedFile {
  std::string name;
  std::string bytes;
};

// The file the user picks, read on a worker; none when the dialog was cancelled.
async::Task<std::optional<PickedFile>> pickFile() {
  OpenFileOptions options;
  const auto path = co_await FileDialogs::openFile(std::move(options));
  if (!path) co_return std::nullopt;
  const std::string chosen = *path;
  std::string bytes = co_await readFileBytes(chosen);
  const auto slash = chosen.find_last_of('/');
  co_return PickedFile{.name = slash == std::string::npos ? chosen : chosen.substr(slash + 1), .bytes = std::move(bytes)};
}

std::optional<Date> today() {
  return Date(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

ui::Node progressFace() { return ui::Center{.child = ui::CircularProgress{}}; }

// ---- the add and edit dialog ----

struct UploadDialogProps {
  std::shared_ptr<DocumentsRepository> repository;
  std::optional<BusinessDocument> document;  // none: a new file
  // Runs when a save's outcome is unknown or it was refused as a conflict, so the library behind shows what
  // the server holds.
  std::function<void()> readAgain = {};
};

class UploadDialog final : public ui::StatefulViewOf<UploadDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const bool adding = !props().document;
    std::vector<DropdownOption> categories;
    std::optional<std::string> shown;
    for (const auto& category : documentCategories()) {
      categories.push_back({.value = category.key, .label = category.label});
      if (category_ == category.key) shown = category_;
    }
    Nodes fields;
    if (adding) {
      fields.push_back(Button{.key = "upload-choose", .label = picked_ ? picked_->name : "Choose a file",
                              .icon = "attach_file", .variant = ButtonVariant::outlined,
                              .onPressed = [this] { ui::spawnFor(*this, choose(), "library pick"); },
                              .enabled = !saving_});
      fields.push_back(Text{.text = "PDF, images, Word, Excel, PowerPoint, CSV or text. Up to 20 MB.",
                            .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
    }
    fields.push_back(TextField{.key = "upload-title", .controller = &title_, .label = "Title *"});
    fields.push_back(Dropdown{.key = "upload-category", .value = shown, .options = std::move(categories),
                              .onChanged = [this](const std::optional<std::string>& v) {
                                setState([&] { category_ = v.value_or("other"); });
                              },
                              .label = "Type"});
    fields.push_back(TextField{.key = "upload-reference", .controller = &reference_, .label = "Number (licence, contract...)"});
    Nodes expiryRow{Expanded{.child = Button{
                        .key = "upload-expiry",
                        .label = expiry_ ? "Expires " + shortMonthDate(*expiry_) : "Expiry date (optional)",
                        .icon = "event", .variant = ButtonVariant::outlined,
                        .onPressed = [this] { ui::spawnFor(*this, pickExpiry(), "library expiry"); },
                        .enabled = !saving_}}};
    if (expiry_) {
      expiryRow.push_back(IconButton{.key = "upload-no-expiry", .icon = "close",
                                     .onPressed = [this] { setState([&] { expiry_.reset(); }); },
                                     .enabled = !saving_, .tooltip = "No expiry"});
    }
    fields.push_back(Row{.gap = 8, .children = std::move(expiryRow)});
    fields.push_back(TextField{.key = "upload-related", .controller = &related_, .label = "Belongs to (optional)",
                               .hint = "A customer, supplier, staff member or asset"});
    fields.push_back(TextField{.key = "upload-notes", .controller = &notes_, .label = "Notes", .multiline = true,
                               .minLines = 2, .maxLines = 4});
    if (error_) fields.push_back(Text{.key = "upload-error", .text = *error_, .style = {.color = Color::rgb(kDocumentLibraryScreenRed)}});
    // "Add" or "Save", and Enter in a one-line field: `save` ignores either while the file is being saved.
    const auto saveNow = [this] { ui::spawnFor(*this, save(), "library save"); };
    Nodes actions{Button{.key = "upload-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                  Button{.key = "upload-save", .label = adding ? "Add" : "Save", .onPressed = saveNow, .enabled = !saving_,
                         .loading = saving_}};
    Node body = formDialogBody(context, adding ? "upload_file" : "edit_note", adding ? "Add a file" : "Edit details",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                          std::move(actions), std::nullopt, saveNow);
    return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context(), false); });
  }

 protected:
  void initState() override {
    if (const auto& document = props().document) {
      title_.setText(document->title);
      category_ = document->category.empty() ? "other" : document->category;
      reference_.setText(document->reference);
      expiry_ = document->expiresOn;
      related_.setText(document->relatedLabel);
      notes_.setText(document->description);
    }
  }

 private:
  async::Task<void> choose() {
    const auto alive = lifetime();
    std::optional<PickedFile> file;
    try {
      file = co_await pickFile();
    } catch (...) {
      // A file that cannot be read leaves the dialog as it was, and says so.
      if (alive) refuse(failureText(std::current_exception()));
      co_return;
    }
    if (!file || !alive) co_return;
    setState([&] {
      if (trimText(title_.text()).empty()) title_.setText(titleFromFileName(file->name));
      picked_ = std::move(file);
      error_.reset();
    });
  }

  async::Task<void> pickExpiry() {
    const auto alive = lifetime();
    const Date now = *today();
    const int year = int(now.year());
    ui::DatePickerOptions options{.initial = expiry_.value_or(now),
                                  .first = Date{std::chrono::year{year - 5}, std::chrono::January, std::chrono::day{1}},
                                  .last = Date{std::chrono::year{year + 30}, std::chrono::January, std::chrono::day{1}}};
    if (options.initial < options.first) options.initial = options.first;
    if (options.initial > options.last) options.initial = options.last;
    const auto picked = co_await ui::showDatePicker(context(), options);
    if (picked && alive) setState([&] { expiry_ = *picked; });
  }

  async::Task<void> save() {
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const std::string title = trimText(title_.text());
    const bool adding = !props().document;
    if (title.empty()) {
      refuse("Give the file a title");
      co_return;
    }
    if (adding && !picked_) {
      refuse("Choose a file to add");
      co_return;
    }
    DocumentsRepository::Upload upload;
    std::optional<std::string> addKey;
    if (adding) {
      upload = {.bytes = picked_->bytes,
                .category = category_,
                .fileName = picked_->name,
                .relatedLabel = trimText(related_.text()),
                .title = title,
                .description = trimText(notes_.text()),
                .expiresOn = expiry_,
                .reference = trimText(reference_.text())};
      // The file goes under the dialog's key: added again unchanged after a lost answer, it is a retry of the
      // first; changed meanwhile, it waits until the library shows whether the first was added.
      const KeyedCreate attempt = keyedCreate(addKey_, uploadContent(upload));
      if (!attempt.key) {
        refuse(kCreateMayHaveBeenRecorded);
        co_return;
      }
      addKey = attempt.key;
    }
    const auto alive = lifetime();
    const auto readAgain = props().readAgain;
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    try {
      auto repository = props().repository;
      if (adding) {
        co_await repository->uploadDocument(std::move(upload), std::move(addKey));
        if (alive) settleCreate(addKey_, nullptr, "/api/tenant-config/document-library/");
      } else {
        json changes{{"title", title},
                     {"category", category_},
                     {"description", trimText(notes_.text())},
                     {"reference", trimText(reference_.text())},
                     {"related_label", trimText(related_.text())},
                     {"expires_on", expiry_ ? json(formatIsoDate(*expiry_)) : json(nullptr)}};
        co_await repository->updateDocument(props().document->id, std::move(changes));
      }
      if (alive) ui::closePopup(context(), true);
    } catch (...) {
      if (!alive) co_return;
      setState([&] { saving_ = false; });
      // The dialog keeps what was entered: saved again after a lost answer, the same details go under the
      // first attempt's key.
      const std::exception_ptr failure = std::current_exception();
      // The library behind reads its list again.
      if (adding) settleCreate(addKey_, failure, "/api/tenant-config/document-library/");
      if (failureLeavesPageStale(failure) && readAgain) readAgain();
      refuse(writeFailureText(failure));
    }
  }

  // The message under the fields, and as an error snack bar.
  void refuse(std::string message) {
    setState([&] { error_ = message; });
    AppSnackBar::showError(context(), std::move(message));
  }

  // What names an upload for its key: its fields and the file (by its name, size and a hash of its bytes).
  static json uploadContent(const DocumentsRepository::Upload& upload) {
    return json{{"file", upload.fileName},
                {"size", upload.bytes.size()},
                {"bytes", std::hash<std::string>{}(upload.bytes)},
                {"title", upload.title},
                {"category", upload.category},
                {"description", upload.description},
                {"reference", upload.reference},
                {"related_label", upload.relatedLabel},
                {"expires_on", upload.expiresOn ? json(formatIsoDate(*upload.expiresOn)) : json(nullptr)}};
  }

  ui::TextController title_, reference_, related_, notes_;
  WriteKey addKey_{"library-upload"};
  std::string category_ = "other";
  std::optional<Date> expiry_;
  std::optional<PickedFile> picked_;
  bool saving_ = false;
  std::optional<std::string> error_;
};

// A question answered with the red button alone.
async::Task<bool> confirmDelete(ui::BuildContext& context, std::string title) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  ui::OverlayBuilder dialog = [title](ui::BuildContext&) -> ui::Node {
    return ui::Builder{.builder = [title](ui::BuildContext& inside) -> ui::Node {
      return ui::AlertDialog{
          .title = "Delete \"" + title + "\"?",
          .content = ui::Text{.text = "The file is removed for good. Archive it instead if you may need it later."},
          .actions = {ui::Button{.key = "delete-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                 .onPressed = [&inside] { ui::closePopup(inside, false); }},
                      ui::Button{.key = "delete-confirm", .label = "Delete",
                                 .onPressed = [&inside] { ui::closePopup(inside, true); },
                                 .background = ui::Color::rgb(kDocumentLibraryScreenRed), .foreground = ui::Color::rgb(0xFFFFFF)}}};
    }};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(dialog));
  co_return answer.value_or(false);
}

}  // namespace

// ---- texts of a tile ----

std::string libraryFileIcon(const std::string& type) {
  if (type == "application/pdf") return "picture_as_pdf";
  if (type.starts_with("image/")) return "image";
  if (type.find("sheet") != std::string::npos || type.find("excel") != std::string::npos || type == "text/csv") {
    return "table_chart";
  }
  if (type.find("word") != std::string::npos) return "description";
  return "insert_drive_file";
}

std::string libraryFirstLine(const BusinessDocument& document) {
  std::vector<std::string> parts;
  std::string category = document.categoryDisplay;
  if (category.empty()) category = documentCategoryLabel(document.category).value_or("");
  if (!category.empty()) parts.push_back(category);
  if (!document.reference.empty()) parts.push_back("No. " + document.reference);
  if (!document.relatedLabel.empty()) parts.push_back(document.relatedLabel);
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " · ") + part;
  return line;
}

std::string librarySecondLine(const BusinessDocument& document) {
  std::string line = document.originalName + " · " + documentSizeText(document.sizeBytes);
  if (document.version >= 2) line += fmt::format(" · version {}", document.version);
  if (document.isArchived) line += " · archived";
  return line;
}

std::optional<ExpiryChip> libraryExpiryChip(const BusinessDocument& document) {
  const auto& status = document.expiryStatus;
  // The server sends the days with these states; without them the chip says no more than the state.
  if (status == "expired") {
    if (!document.daysToExpiry) return ExpiryChip{"Expired", kDocumentLibraryScreenRed};
    return ExpiryChip{"Expired " + countText(static_cast<double>(std::llabs(*document.daysToExpiry)), "day") + " ago", kDocumentLibraryScreenRed};
  }
  if (status == "expiring") {
    if (!document.daysToExpiry) return ExpiryChip{"Expiring soon", kAmber};
    if (*document.daysToExpiry == 0) return ExpiryChip{"Expires today", kAmber};
    return ExpiryChip{"Expires in " + countText(static_cast<double>(*document.daysToExpiry), "day"), kAmber};
  }
  if (status == "valid" && document.expiresOn) return ExpiryChip{"Valid to " + shortMonthDate(*document.expiresOn), kDocumentLibraryScreenGreen};
  return std::nullopt;
}

ui::Node libraryImagePane(const std::string& title, std::shared_ptr<const std::vector<std::uint8_t>> image,
                          double imageHeight, std::function<void()> onDownload, std::function<void()> onClose) {
  using namespace ui;
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {Box{.padding = EdgeInsets::all(12),
                       .child = Text{.text = title, .style = {.size = 17, .weight = 600}, .maxLines = 1}},
                   SizedBox{.height = imageHeight,
                            .child = ZoomableImage{.key = "library-image", .bytes = std::move(image),
                                                   .failureText = "This image format cannot be shown here. Use Download."}},
                   Box{.padding = EdgeInsets::all(12),
                       .child = Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                                    .children = {Button{.key = "image-download", .label = "Download", .icon = "download",
                                                        .variant = ButtonVariant::outlined, .onPressed = std::move(onDownload)},
                                                 Button{.key = "image-close", .label = "Close",
                                                        .onPressed = std::move(onClose)}}}}}};
}

// ---- actions ----

void DocumentLibraryScreen::refresh() {
  invalidate(documentLibraryProvider);
  invalidate(documentLibrarySummaryProvider);
}

async::Task<void> DocumentLibraryScreen::open(BusinessDocument document) {
  const auto alive = lifetime();
  auto repository = read(documentsRepositoryProvider);
  if (document.isPdf()) {
    const std::int64_t id = document.id;
    DocumentViewerProps viewer{
        .title = document.title,
        .fileName = librarySaveName(document.originalName.empty() ? document.title + ".pdf" : document.originalName,
                                    document.title + ".pdf"),
        .loader = [repository, id] { return repository->downloadDocument(id); }};
    co_await openDocumentViewer(context(), std::move(viewer));
    co_return;
  }
  std::string bytes;
  try {
    bytes = co_await repository->downloadDocument(document.id);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
    co_return;
  }
  if (!alive) co_return;
  if (document.isImage()) {
    co_await showImage(std::move(document), std::move(bytes));
  } else {
    co_await download(std::move(document), std::move(bytes));
  }
}

async::Task<void> DocumentLibraryScreen::showImage(BusinessDocument document, std::string bytes) {
  auto image = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  const ui::Size window = context().metrics().size;
  ui::DialogOptions options{.width = std::min(window.width - 32, 1000.0), .maxWidth = 1000};
  auto onDownload = [this, document, shared] { ui::spawnFor(*this, download(document, *shared), "library download"); };
  ui::OverlayBuilder dialog = [document, image, onDownload, window](ui::BuildContext&) -> ui::Node {
    return ui::Builder{.builder = [document, image, onDownload, window](ui::BuildContext& inside) -> ui::Node {
      return libraryImagePane(document.title, image, std::max(200.0, window.height * 0.92 - 140), onDownload,
                              [&inside] { ui::closePopup(inside); });
    }};
  };
  co_await ui::openDialog(context(), options, std::move(dialog));
}

async::Task<void> DocumentLibraryScreen::download(BusinessDocument document, std::optional<std::string> bytes) {
  const auto alive = lifetime();
  const std::string name = librarySaveName(document.originalName.empty() ? document.title : document.originalName,
                                           document.title);
  try {
    if (!bytes) {
      auto repository = read(documentsRepositoryProvider);
      bytes = co_await repository->downloadDocument(document.id);
    }
    SaveBytesOptions options{.mimeType = document.contentType, .dialogTitle = "Save " + name};
    async::Task<std::optional<std::string>> saving = FileSaveHelper::saveBytes(std::move(*bytes), name, options);
    const auto saved = co_await std::move(saving);
    if (saved && alive) AppSnackBar::showSuccess(context(), "Downloaded " + name);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
  }
}

async::Task<void> DocumentLibraryScreen::print(BusinessDocument document) {
  const auto alive = lifetime();
  try {
    auto repository = read(documentsRepositoryProvider);
    std::string bytes = co_await repository->downloadDocument(document.id);
    async::Task<bool> printing = Printing::printPdf(std::move(bytes), document.title, docs::PageFormat::a4());
    co_await std::move(printing);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
  }
}

async::Task<void> DocumentLibraryScreen::uploadNewVersion(BusinessDocument document) {
  const auto alive = lifetime();
  try {
    auto file = co_await pickFile();
    if (!file || !alive) co_return;
    auto repository = read(documentsRepositoryProvider);
    co_await repository->replaceDocument(document.id, std::move(file->bytes), file->name);
    if (!alive) co_return;
    refresh();
    AppSnackBar::showSuccess(context(), "New version saved");
  } catch (...) {
    if (alive) showWriteFailure(std::current_exception());
  }
}

async::Task<void> DocumentLibraryScreen::toggleArchived(BusinessDocument document) {
  const auto alive = lifetime();
  try {
    auto repository = read(documentsRepositoryProvider);
    json changes{{"is_archived", !document.isArchived}};
    co_await repository->updateDocument(document.id, std::move(changes));
    if (alive) refresh();
  } catch (...) {
    if (alive) showWriteFailure(std::current_exception());
  }
}

void DocumentLibraryScreen::showWriteFailure(std::exception_ptr failure) {
  // Perhaps done (no answer came), or refused because the document moved on meanwhile (a 409): the library
  // shows what the server holds.
  if (failureLeavesPageStale(failure)) refresh();
  AppSnackBar::showError(context(), writeFailureText(failure));
}

async::Task<void> DocumentLibraryScreen::remove(BusinessDocument document) {
  const auto alive = lifetime();
  const bool sure = co_await confirmDelete(context(), document.title);
  if (!sure || !alive) co_return;
  try {
    auto repository = read(documentsRepositoryProvider);
    co_await repository->deleteDocument(document.id);
    if (alive) refresh();
  } catch (...) {
    if (alive) showWriteFailure(std::current_exception());
  }
}

async::Task<void> DocumentLibraryScreen::editDetails(std::optional<BusinessDocument> document) {
  const auto alive = lifetime();
  ui::DialogOptions options{.barrierDismissible = false, .maxWidth = 520};
  auto repository = read(documentsRepositoryProvider);
  auto reload = [this, alive] {
    if (alive) refresh();
  };
  ui::OverlayBuilder dialog = [repository, document, reload](ui::BuildContext&) -> ui::Node {
    return ui::view<UploadDialog>(UploadDialogProps{.repository = repository, .document = document, .readAgain = reload});
  };
  const auto done = co_await ui::showDialog<bool>(context(), options, std::move(dialog));
  if (alive && done.value_or(false)) refresh();
}

async::Task<void> DocumentLibraryScreen::menu(BusinessDocument document, ui::Rect anchor) {
  ui::MenuOptions options{.anchor = anchor, .alignEnd = true};
  options.entries.push_back({.value = "open", .label = "Open", .icon = "open_in_new"});
  options.entries.push_back({.value = "download", .label = "Download", .icon = "download"});
  if (document.isPdf()) options.entries.push_back({.value = "print", .label = "Print", .icon = "print"});
  options.entries.push_back({.value = "edit", .label = "Edit details", .icon = "edit"});
  options.entries.push_back({.value = "replace", .label = "Upload a new version", .icon = "upload"});
  options.entries.push_back({.value = "archive", .label = document.isArchived ? "Restore" : "Archive",
                             .icon = document.isArchived ? "unarchive" : "archive"});
  options.entries.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true});
  const auto alive = lifetime();
  const auto chosen = co_await ui::showMenu(context(), options);
  if (!chosen || !alive) co_return;
  if (*chosen == "open") co_await open(document);
  else if (*chosen == "download") co_await download(document);
  else if (*chosen == "print") co_await print(document);
  else if (*chosen == "edit") co_await editDetails(document);
  else if (*chosen == "replace") co_await uploadNewVersion(document);
  else if (*chosen == "archive") co_await toggleArchived(document);
  else if (*chosen == "delete") co_await remove(document);
}

void DocumentLibraryScreen::toggleExpiry(const std::string& value) {
  setState([&] { expiry_ = expiry_ == value ? std::string() : value; });
}

// ---- build ----

ui::Node DocumentLibraryScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Node page = TavrinPageScaffold{
      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {TavrinPageHeader{.icon = "folder", .title = "Document Library",
                                                    .actions = {PageActionButton{.key = "library-refresh", .icon = "refresh",
                                                                                 .label = "Refresh",
                                                                                 .onPressed = [this] { refresh(); }}}},
                                   summaryCards(), filters(context), list(context)}},
      .onRefresh = [this]() -> async::Task<void> {
        refresh();
        co_return;
      }};
  return SnackBarHost{.child = Stack{
                          .fit = StackFit::expand,
                          .children = {page, Positioned{.right = 16.0, .bottom = 16.0,
                                                        .child = AdaptiveFloatingActionButton{
                                                            .key = "library-add",
                                                            .onPressed = [this] { ui::spawnFor(*this, editDetails(std::nullopt), "library add"); },
                                                            .icon = "upload_file", .label = "Add file"}}}}};
}

ui::Node DocumentLibraryScreen::summaryCards() {
  using namespace ui;
  const auto& summary = watch(documentLibrarySummaryProvider);
  const LibrarySummary* value = summary.hasError() ? nullptr : summary.valueOrNull();
  if (value == nullptr) return SizedBox{};
  return TavrinStatsGrid{
      .key = "library-summary",
      .cards = {TavrinStatCard{.key = "library-files", .label = "Files", .value = std::to_string(value->total),
                               .icon = "folder", .color = Color::rgb(kBlue), .caption = documentSizeText(value->totalBytes)},
                TavrinStatCard{.key = "library-expiring", .label = "Expiring soon",
                               .value = std::to_string(value->expiringSoon), .icon = "schedule",
                               .color = Color::rgb(value->expiringSoon == 0 ? kDocumentLibraryScreenGreen : kAmber), .caption = "Within 30 days",
                               .onTap = [this] { toggleExpiry("expiring"); }},
                TavrinStatCard{.key = "library-expired", .label = "Expired", .value = std::to_string(value->expired),
                               .icon = "event_busy", .color = Color::rgb(value->expired == 0 ? kDocumentLibraryScreenGreen : kDocumentLibraryScreenRed),
                               .caption = value->expired == 0 ? "None" : "Needs renewing",
                               .onTap = [this] { toggleExpiry("expired"); }}},
      .wideColumns = 3,
      .mediumColumns = 3};
}

ui::Node DocumentLibraryScreen::filters(ui::BuildContext&) {
  using namespace ui;
  std::vector<DropdownOption> types{{.value = "", .label = "All types"}};
  for (const auto& category : documentCategories()) types.push_back({.value = category.key, .label = category.label});
  Node search = TextField{.key = "library-search", .controller = &searchField_,
                          .hint = "Search title, number, file name or what it belongs to", .prefixIcon = "search",
                          .onChanged = [this](const std::string& text) { setState([&] { search_ = text; }); }};
  Nodes chips{
      SizedBox{.width = 240,
               .child = Dropdown{.key = "library-type", .value = category_, .options = std::move(types),
                                 .onChanged = [this](const std::optional<std::string>& v) {
                                   setState([&] { category_ = v.value_or(""); });
                                 },
                                 .label = "Type"}},
      Chip{.key = "library-chip-expiring", .label = "Expiring soon", .selected = expiry_ == "expiring",
           .onPressed = [this] { toggleExpiry("expiring"); }, .tint = Color::rgb(kAmber)},
      Chip{.key = "library-chip-expired", .label = "Expired", .selected = expiry_ == "expired",
           .onPressed = [this] { toggleExpiry("expired"); }, .tint = Color::rgb(kDocumentLibraryScreenRed)},
      Chip{.key = "library-chip-archived", .label = "Archived", .selected = archived_,
           .onPressed = [this] { setState([&] { archived_ = !archived_; }); }}};
  return TavrinFilterCard{.search = std::move(search), .filters = std::move(chips)};
}

ui::Node DocumentLibraryScreen::list(ui::BuildContext& context) {
  using namespace ui;
  const LibraryQuery current = query();
  const auto& files = watch(documentLibraryProvider(current));
  if (files.hasError()) {
    return Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.key = "library-failure", .text = withoutExceptionPrefix(files.errorMessage()),
                                                    .align = TextAlign::center},
                                               Button{.key = "library-retry", .label = "Try again", .icon = "refresh",
                                                      .onPressed = [this] { refresh(); }}}}};
  }
  const auto* documents = files.valueOrNull();
  if (documents == nullptr) return SizedBox{.height = 160, .child = progressFace()};
  if (documents->empty()) {
    return Box{.padding = EdgeInsets::all(32),
               .child = Center{.child = Text{
                                   .key = "library-empty",
                                   .text = current.filtered()
                                               ? "No files match."
                                               : "No files yet. Add licences, contracts and certificates here so they are always to hand.",
                                   .style = {.color = context.theme().colors.onSurfaceVariant},
                                   .align = TextAlign::center}}};
  }
  Nodes tiles;
  for (const auto& document : *documents) tiles.push_back(tile(context, document));
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(tiles)};
}

ui::Node DocumentLibraryScreen::tile(ui::BuildContext& context, const BusinessDocument& document) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = document.title, .style = {.weight = 700}, .maxLines = 1}};
  if (auto first = libraryFirstLine(document); !first.empty()) {
    lines.push_back(Text{.text = first, .style = {.size = 12, .color = tones.muted}, .maxLines = 1});
  }
  lines.push_back(Text{.text = librarySecondLine(document), .style = {.size = 12, .color = tones.muted}, .maxLines = 1});
  if (auto chip = libraryExpiryChip(document)) {
    const Color colour = Color::rgb(chip->colour);
    lines.push_back(Row{.children = {Box{.padding = EdgeInsets::symmetric(8, 3), .color = colour.withOpacity(0.12),
                                         .radius = BorderRadius::all(999),
                                         .child = Text{.text = chip->text,
                                                       .style = {.size = 12, .weight = 600, .color = colour}}}}});
  }
  const std::string key = std::to_string(document.id);
  return Tappable{
      .key = Key("library-file-" + key),
      .onTap = [this, document] { ui::spawnFor(*this, open(document), "library open"); },
      .label = document.title,
      .child = Box{.padding = EdgeInsets::all(12), .color = tones.surface, .border = {.color = tones.border, .width = 1},
                   .radius = BorderRadius::all(12),
                   .child = Row{.gap = 12,
                                .children = {Icon{.name = libraryFileIcon(document.contentType), .size = 28,
                                                  .color = tones.accent},
                                             Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                      .children = std::move(lines)}},
                                             Builder{.builder = [this, document, key](BuildContext& inner) -> Node {
                                               return IconButton{.key = Key("library-menu-" + key), .icon = "more_vert",
                                                                 .onPressed = [this, document, &inner] {
                                                                   ui::spawnFor(*this, menu(document, anchorOf(inner)), "library menu");
                                                                 },
                                                                 .tooltip = "More"};
                                             }}}}}};
}
