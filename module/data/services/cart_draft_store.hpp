#pragma once
// The draft of the till's cart, kept in a file so that a sale being rung up survives a restart or a
// crash: one text per key, whose content the store does not look at.
//
// The draft of key K is the file "cart_drafts/" + the safe form of K + ".json" in the application-support
// directory (the folder is made when missing). A write goes to the file's name + ".tmp", is flushed to the
// disk and then renamed over the draft, on a worker thread. Writes of one key run one after another in call
// order, each after the one before has finished or failed; a read waits for the writes of its key asked
// for before it.
//
//   co_await CartDraftStore::instance().write("cart_12_5", draftJson);   // none deletes the draft
//   auto draft = co_await CartDraftStore::instance().read("cart_12_5");

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "async/worker.hpp"

class CartDraftStore {
 public:
  static constexpr const char* kFolder = "cart_drafts";

  static CartDraftStore& instance();
  // A fresh shared store (tests): its drafts under `folder` instead of the application-support directory.
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt);

  // `base` gives the folder that holds "cart_drafts"; it is called on the worker.
  explicit CartDraftStore(std::function<std::filesystem::path()> base);
  ~CartDraftStore();
  CartDraftStore(const CartDraftStore&) = delete;
  CartDraftStore& operator=(const CartDraftStore&) = delete;

  // Stores the text as the key's draft, or deletes the draft for none. Completes when this write is done;
  // fails with its file failure (the draft then keeps its previous content).
  async::Task<void> write(std::string key, std::optional<std::string> text);
  // The key's draft, or none when there is none or anything fails.
  async::Task<std::optional<std::string>> read(std::string key);

  // The key with every character other than A–Z, a–z, 0–9, "_" and "-" replaced by "_".
  static std::string safeKey(std::string_view key);
  // The draft file of a safe key (its folder made when missing). Blocking: worker only.
  std::filesystem::path file(const std::string& safe) const;

 private:
  void writeDraft(const std::string& safe, const std::optional<std::string>& text) const;
  std::optional<std::string> readDraft(const std::string& safe) const;

  std::function<std::filesystem::path()> base_;
  // Shared with the calls under way, which may end after the store.
  std::shared_ptr<async::KeyedMutex> writes_ = std::make_shared<async::KeyedMutex>();
  // Declared last: destroyed first, so the drafts still queued are written while the rest exists.
  std::unique_ptr<async::Worker> worker_;
};
