/*
 * Turns each key into a file name and moves the draft's text between memory and disk. `write` and
 * `read` both take the key's lock first and then hand a blocking job to the one worker, which
 * works out the path and touches the file. A failed write reaches its caller as an exception,
 * while a failed read is logged and answered like a missing draft.
 */
#include "data/services/cart_draft_store.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/durable_file.hpp"
#include "data/database/app_database_connection.hpp"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<CartDraftStore>& cartDraftStoreSlot() {
  static std::unique_ptr<CartDraftStore> store;
  return store;
}

// The default hands on the function itself, so the directory is looked up at each file access and
// not when the store is made.
std::function<fs::path()> baseOf(std::optional<fs::path> folder) {
  if (folder) return [folder = *folder] { return folder; };
  return applicationSupportDirectory;
}

// Neither "." nor "/" passes, so a key such as "../a" becomes "___a" and its file stays inside the
// drafts folder.
bool safeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

CartDraftStore& CartDraftStore::instance() {
  auto& store = cartDraftStoreSlot();
  if (!store) store = std::make_unique<CartDraftStore>(baseOf(std::nullopt));
  return *store;
}

void CartDraftStore::reset(std::optional<fs::path> folder) {
  cartDraftStoreSlot() = std::make_unique<CartDraftStore>(baseOf(std::move(folder)));
}

CartDraftStore::CartDraftStore(std::function<fs::path()> base)
    : base_(std::move(base)), worker_(std::make_unique<async::Worker>("cart drafts")) {}

CartDraftStore::~CartDraftStore() { worker_.reset(); }

std::string CartDraftStore::safeKey(std::string_view key) {
  std::string safe(key);
  for (char& c : safe) {
    if (!safeCharacter(c)) c = '_';
  }
  return safe;
}

fs::path CartDraftStore::file(const std::string& safe) const {
  const fs::path folder = base_() / kFolder;
  fs::create_directories(folder);
  return folder / (safe + ".json");
}

void CartDraftStore::writeDraft(const std::string& safe, const std::optional<std::string>& text) const {
  const fs::path draft = file(safe);
  if (!text) {
    // Deleting a draft that does not exist counts as done: `remove` then sets no error.
    std::error_code error;
    fs::remove(draft, error);
    if (error) throw std::runtime_error("cannot delete " + draft.string() + ": " + error.message());
    return;
  }
  writeFileDurably(draft, *text, ".tmp");
}

std::optional<std::string> CartDraftStore::readDraft(const std::string& safe) const {
  const fs::path draft = file(safe);
  std::error_code error;
  if (!fs::exists(draft, error)) return std::nullopt;
  std::ifstream in(draft, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + draft.string());
  std::stringstream text;
  text << in.rdbuf();
  // Inserting an empty file sets the fail bit of `text`, not of `in`, so an empty draft comes back
  // as an empty string rather than as none.
  if (in.bad()) throw std::runtime_error("cannot read " + draft.string());
  return text.str();
}

async::Task<void> CartDraftStore::write(std::string key, std::optional<std::string> text) {
  const std::string safe = safeKey(key);
  // Writes of one key queue behind each other in call order; the lock goes when the write has ended,
  // whether it succeeded or failed.
  const auto writes = writes_;
  auto guard = co_await writes->lock(safe);
  // The job borrows `safe` and `text` from this coroutine's frame, so both have to stay in place
  // until the awaited run has ended.
  auto job = [this, &safe, &text] { writeDraft(safe, text); };
  co_await worker_->run(job);
}

async::Task<std::optional<std::string>> CartDraftStore::read(std::string key) {
  const std::string safe = safeKey(key);
  const auto writes = writes_;
  try {
    auto guard = co_await writes->lock(safe);
    auto job = [this, &safe] { return readDraft(safe); };
    co_return co_await worker_->run(job);
  } catch (const std::exception& error) {
    async::logWarning("The cart draft could not be read: {}", error.what());
  }
  co_return std::nullopt;
}
