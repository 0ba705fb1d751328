#!/usr/bin/env python3
"""Cases of the write key check, on a small tree: which key makers it lets through and which it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_write_keys as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402


class WriteKeys(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files)

    def test_keys_made_by_the_rule_pass(self):
        files = {
            "module/core/utils/client_keys.cpp": "std::string newClientKey(std::string_view p) { return randomHex(16); }\n",
            "module/core/utils/write_key.cpp": 'WriteKey::WriteKey(std::string_view p) : make_([p] { return newClientKey(p); }) {}\n',
            "module/screens/a/member.hpp": 'class A {\n  WriteKey key_{"booking"};\n'
                                           '  DecisionKeys keys_{[](const std::string& d) {\n    return newClientKey("pay-" + d);\n  }};\n};\n',
            "module/screens/a/assigned.cpp": "void A::f() { key_ = WriteKey([] { return SupplierBills::newKey(); }); }\n",
            "module/screens/a/shared.cpp": 'auto k = std::make_shared<DecisionKeys>([](const std::string&) { return newClientKey("x"); });\n',
            # A member declared in a header and initialised in its class's source.
            "module/screens/b/page.hpp": "class B {\n  DecisionKeys clockKeys_;\n};\n",
            "module/screens/b/page.cpp": 'B::B() : clockKeys_([](const std::string&) { return newClientKey("my-clock"); }) {}\n',
            # Words in comments and texts are no calls.
            "module/screens/c/notes.cpp": '// never newClientKey("x") here\nconst char* text = "randomUuid()";\n',
        }
        self.assertEqual(self.faults(files), [])

    def test_keys_minted_by_hand_are_reported_with_their_line(self):
        files = {
            "module/screens/d/form.cpp": 'void f() {\n  key_ = newClientKey("booking");\n}\n',
            "module/screens/d/dialog.cpp": 'Props p{.key = "pay-run-" + randomUuid()};\n',
            "module/data/e/repo.cpp": "\n\ncall.headers.set(\"X-Idempotency-Key\", OfflineWrites::instance().newKey());\n",
            "module/data/e/random.cpp": "static std::mt19937 random{1};\n",
            # A lambda handed to something other than the rule.
            "module/screens/f/page.cpp": 'perform([key = newClientKey("my-leave")] { send(key); });\n',
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/e/random.cpp:1: std::mt19937 mints an idempotency key outside WriteKey and DecisionKeys",
            "module/data/e/repo.cpp:3: newKey mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/d/dialog.cpp:1: randomUuid mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/d/form.cpp:2: newClientKey mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/f/page.cpp:1: newClientKey mints an idempotency key outside WriteKey and DecisionKeys",
        ])

    def test_an_allowed_site_passes_only_for_its_own_maker(self):
        files = {
            "module/data/services/api_service.cpp": 'h.set("X-Request-ID", randomUuid());\nh.set("X-Idempotency-Key", newClientKey("x"));\n',
        }
        self.assertEqual(self.faults(files), [
            "module/data/services/api_service.cpp:2: newClientKey mints an idempotency key outside WriteKey and DecisionKeys",
        ])

    def test_the_rules_own_makers_called_by_hand_are_reported_outside_their_sites(self):
        files = {
            # The sites that keep a key of their own form outside a WriteKey.
            "module/data/services/offline_store_service.cpp": "mutation.id = WriteKey::queuedKey(request.operation, now);\n",
            "module/providers/cart_provider.cpp": 'std::string newCheckoutKey() { return WriteKey::fresh("sale"); }\n',
            # Inside the arguments of the rule, a maker of a key's form is the rule's.
            "module/screens/g/rules.cpp": "auto key = WriteKey([] { return WriteKey::queuedKey(wallClockNow()); });\n",
            # By hand elsewhere, each maker is reported, also an allowed site's maker in another file.
            "module/screens/h/form.cpp": 'call(WriteKey::fresh("order"));\n'
                                         "auto a = WriteKey::clockKey(now);\n"
                                         "auto c = WriteKey :: queuedKey(\"sale\", now);\n",
            "module/data/h/repo.cpp": "headers.set(\"X-Idempotency-Key\", WriteKey::queuedKey(wallClockNow()));\n",
            # A variable of the same name is no call of the maker.
            "module/data/h/queue.cpp": "std::string key = queuedKey ? *queuedKey : fallback();\n",
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/h/repo.cpp:1: WriteKey::queuedKey mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/h/form.cpp:1: WriteKey::fresh mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/h/form.cpp:2: WriteKey::clockKey mints an idempotency key outside WriteKey and DecisionKeys",
            "module/screens/h/form.cpp:3: WriteKey::queuedKey mints an idempotency key outside WriteKey and DecisionKeys",
        ])

    def test_the_purchasing_queue_id_is_a_key_maker_outside_the_repository(self):
        files = {
            # The queue's own id of a write without a caller's key, and the maker wrapped by a WriteKey.
            "module/data/repositories/modules/purchases_writes.cpp": 'const std::string key = create.key ? *create.key : queueId(create.type);\n',
            "module/screens/i/form.cpp": 'key_ = WriteKey([] { return PurchasesRepository::queueId("supplier"); });\n'
                                        'if (key.empty()) key = PurchasesRepository::queueId("rfq_message");\n',
            # A local variable of the name is no call.
            "module/data/i/rows.cpp": 'const std::string queueId = textColumn(row["sync_queue_id"]);\n',
        }
        self.assertEqual(self.faults(files), [
            "module/screens/i/form.cpp:2: queueId mints an idempotency key outside WriteKey and DecisionKeys",
        ])

    def test_a_key_spelled_from_a_number_in_a_write_is_reported_with_its_function(self):
        files = {
            "module/data/a/transfers.cpp":
                "async::Task<json> Repo::createTransfer(json payload) {\n"
                "  const std::int64_t localId = TemporaryIds::instance().next();\n"
                '  const std::string key = "create_stock_transfer_" + std::to_string(-localId);\n'
                "}\n"
                "async::Task<void> Repo::update(std::int64_t id) {\n"
                '  ApiCall call = keyedApiCall(fmt::format("update_x_{}_{}", id, stamp));\n'
                "}\n"
                "async::Task<Product> Repo::queueCreate(json data, std::int64_t stamp) {\n"
                '  json row = queueRow(fmt::format("create_product_{}", stamp), "POST", kPath, data, id);\n'
                "}\n"
                "async::Task<Movement> Repo::createMovement() {\n"
                '  std::string clientKey =\n      "cm_" + std::to_string(micros);\n'
                "}\n",
            # A key maker returning its form, the caller's key with the maker as its fallback, a name that is
            # no key and the words in a comment pass.
            "module/data/b/makers.cpp":
                "std::string Repo::createKey(std::string_view entity, std::int64_t stamp) {\n"
                '  return "create_" + std::string(entity) + "_" + std::to_string(stamp);\n'
                "}\n"
                "async::Task<json> Repo::createTransfer(json payload, std::string key) {\n"
                '  if (key.empty()) key = createKey("stock_transfer", -localId);\n'
                '  const std::string name = "offline_" + std::to_string(millis) + ".jpg";\n'
                '  // const std::string key = "create_stock_transfer_" + std::to_string(-localId);\n'
                "}\n",
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/a/transfers.cpp:13: createMovement spells a write's key from a prefix and a number",
            "module/data/a/transfers.cpp:3: createTransfer spells a write's key from a prefix and a number",
            "module/data/a/transfers.cpp:6: update spells a write's key from a prefix and a number",
            "module/data/a/transfers.cpp:9: queueCreate spells a write's key from a prefix and a number",
        ])

    def test_a_spelled_key_passes_only_in_its_allowed_function(self):
        files = {
            "module/data/repositories/warehouse_adjustments.cpp":
                "async::Task<void> WarehouseRepository::deleteAdjustmentReason(std::int64_t id) {\n"
                '  const std::string key = "delete_adjustment_reason_" + std::to_string(id) + "_" + std::to_string(writeStamp());\n'
                "}\n"
                "async::Task<json> WarehouseRepository::createStockTransfer(json payload) {\n"
                '  const std::string key = "create_stock_transfer_" + std::to_string(-localId);\n'
                "}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/data/repositories/warehouse_adjustments.cpp:5: createStockTransfer spells a write's key from a prefix and a number",
        ])

    def test_an_outbox_post_without_the_callers_key_is_reported(self):
        def write(name, method, extra=""):
            return (f"async::Task<json> Repo::{name}(json body, std::string key) {{\n"
                    f'  OfflineWrites::Write write{{.entityId = "1",\n      .method = "{method}",\n      .data = body{extra}}};\n'
                    "  co_await OfflineWrites::instance().write(std::move(write));\n}\n")
        files = {
            "module/data/c/farm.cpp": write("create", "POST") + write("update", "PATCH")
                                      + write("createKeyed", "POST", ",\n      .idempotencyKey = std::move(key)"),
            # A key set on the write before it is handed to the outbox is the caller's too.
            "module/data/c/later.cpp": write("open", "POST").replace("  co_await", "  write.idempotencyKey = key;\n  co_await"),
        }
        self.assertEqual(self.faults(files), [
            "module/data/c/farm.cpp:2: create queues a POST under a key the outbox draws per call",
        ])

    def test_a_key_settled_as_not_recorded_on_an_offline_branch_is_reported(self):
        files = {
            "module/screens/g/dialog.cpp": (
                "void D::send() {\n"
                "  if (!online) {\n"
                "    key_.settle(WriteOutcome::notRecorded);\n"
                "    co_return;\n"
                "  }\n"
                "  if (!connectivity.isConnected()) keys->settle(decision, WriteOutcome::notRecorded);\n"
                "}\n"),
            # Refused on the device: the key stays as it was.
            "module/screens/g/fixed.cpp": "void F::send() {\n  if (!online) {\n    key_.settle(WriteOutcome::unsent);\n  }\n}\n",
            # A read back that found nothing, and a refusal answered by the server.
            "module/screens/g/read_back.cpp": (
                "void R::save() {\n"
                "  if (!found) key_.settle(WriteOutcome::notRecorded);\n"
                "  if (status == 422) {\n"
                "    // back online later\n"
                "    key_.settle(WriteOutcome::notRecorded);\n"
                "  }\n"
                "}\n"),
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/screens/g/dialog.cpp:3: settle() marks a key not recorded for a press refused offline",
            "module/screens/g/dialog.cpp:6: settle() marks a key not recorded for a press refused offline",
        ])

    def test_a_key_taken_through_keyed_create_and_settled_by_hand_is_reported(self):
        files = {
            "module/screens/h/dialog.cpp": (
                "void D::save() {\n"
                "  const KeyedCreate attempt = keyedCreate(key_, body);\n"
                "  config.createStore(body, attempt.key);\n"
                "  key_.settle(done ? WriteOutcome::recorded : config.state().lastWrite);\n"
                "}\n"
                "void D::other() {\n"
                "  const KeyedCreate made = keyedCreate(*shared, body);\n"
                "  shared->settle(outcome);\n"
                "}\n"
                "void D::third() {\n"
                "  const KeyedCreate again = keyedCreate(saveKey_, body);\n"
                "  if (alive) config.settle(saveKey_, done);\n"
                "}\n"),
            # Through the shared piece, and a key of another write settled by hand.
            "module/screens/h/fixed.cpp": (
                "void F::save() {\n"
                "  const KeyedCreate attempt = keyedCreate(key_, body);\n"
                "  settleCreate(key_, failure, \"/api/x/\");\n"
                "  deleteKey_.settle(outcome);\n"
                "}\n"),
            "module/screens/shared/keyed_create.hpp": (
                "inline KeyedCreate keyedCreate(WriteKey& keys, const nlohmann::json& content) {\n"
                "  keys.settle(WriteOutcome::recorded);\n"
                "}\n"
                "void f() { keyedCreate(keys, content); }\n"),
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/screens/h/dialog.cpp:12: saveKey_ is taken through keyedCreate and settled by hand",
            "module/screens/h/dialog.cpp:4: key_ is taken through keyedCreate and settled by hand",
            "module/screens/h/dialog.cpp:8: shared is taken through keyedCreate and settled by hand",
        ])

    def test_a_keyed_create_whose_hold_any_read_ends_is_reported_unless_listed(self):
        files = {
            "module/screens/h/dialog.cpp": (
                "void D::save() {\n"
                "  settleCreate(key_, failure, kAnyReadBack);\n"
                "  co_await sendKeyedCreate(key_, body, \"/api/things/\", std::move(send));\n"
                "}\n"),
            "module/screens/accounting/accounting_balance_dialogs.cpp": "void B::post() { settleCreate(postKey_, failed, kAnyReadBack); }\n",
            # Its library is the list read again: a hold there ends on that read only.
            "module/screens/documents/document_library_screen.cpp": "void U::add() { settleCreate(addKey_, failure, kAnyReadBack); }\n",
            "module/data/services/read_backs.hpp": 'inline constexpr const char* kAnyReadBack = "";\n',
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/screens/documents/document_library_screen.cpp:1: kAnyReadBack: a keyed create whose hold any read ends",
            "module/screens/h/dialog.cpp:2: kAnyReadBack: a keyed create whose hold any read ends",
        ])

    def test_a_popup_closed_once_its_write_is_answered_is_reported_unless_held(self):
        files = {
            "module/screens/i/dialog.cpp": (
                "async::Task<void> D::save() {\n"
                "  const auto alive = lifetime();\n"
                "  co_await repository->create(body, *key);\n"
                "  if (alive) closePopup(context(), true);\n"
                "}\n"
                # A handle taken before the write, closed after it.
                "async::Task<void> D::count() {\n"
                "  PopupHandle popup = popupOf(context());\n"
                "  co_await store(quantity);\n"
                "  popup.close();\n"
                "}\n"
                "class E {\n"
                "  async::Task<void> send() {\n"
                "    setState([&] { saving_ = true; });\n"
                "    const std::optional<Customer> created = co_await repository.createCustomer(body, key);\n"
                "    if (!closedOnSuccess(context(), failure)) setState([&] { saving_ = false; });\n"
                "  }\n"
                "};\n"),
            "module/screens/i/held.cpp": (
                "async::Task<void> H::save() {\n"
                "  const ui::PopupHold heldOpen(context());\n"
                "  co_await repository->create(body, *key);\n"
                "  closePopup(context(), true);\n"
                "}\n"
                "async::Task<void> H::sheet() { co_await saveWhileOpen(props().save, body, true); closePopup(context()); }\n"
                # Awaiting a question or a picker of its own sends nothing meanwhile.
                "async::Task<void> H::ask() {\n"
                "  const bool yes = co_await showDialog<bool>(context(), options, builder);\n"
                "  if (yes) closePopup(context(), true);\n"
                "}\n"
                # A button's lambda that closes the pop-up is no part of the write around it.
                "async::Task<void> H::pick() {\n"
                "  co_await repository->list();\n"
                "  Button{.onPressed = [this] { closePopup(this->context()); }};\n"
                "}\n"
                "async::Task<void> H::first() { closePopup(context()); co_await repository->create(body, *key); }\n"),
            # The engine and the data layer open no pop-ups of a screen's.
            "module/data/i/repo.cpp": "async::Task<void> R::f() { co_await g(); closePopup(context()); }\n",
            "module/screens/shared/customer_lookup.cpp": (
                "async::Task<void> pick(CustomerListItem row) {\n"
                "  co_await repository.getCustomer(row.id);\n"
                "  closePopup(context(), picked);\n"
                "}\n"),
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/screens/i/dialog.cpp:12: send() closes its pop-up once its write is answered but does not hold it meanwhile",
            "module/screens/i/dialog.cpp:1: save() closes its pop-up once its write is answered but does not hold it meanwhile",
            "module/screens/i/dialog.cpp:6: count() closes its pop-up once its write is answered but does not hold it meanwhile",
        ])

    def test_a_record_read_after_a_decided_write_settled_is_reported(self):
        files = {
            "module/data/j/repo.cpp":
                "async::Task<Dept> Repo::create(json body, Key key) {\n"
                '  const ApiResponse answer = co_await sendWrite(api, net::Method::post, "/api/d/", std::move(body), key);\n'
                '  co_return createdRecord<Dept>(answer, "Failed");\n}\n'
                "async::Task<json> Repo::open(json body) {\n"
                '  const ApiResponse answer = co_await sendDecided(api, net::Method::post, "/api/o/", body, std::nullopt);\n'
                "  co_return createdBody(json(answer.data), answer.status);\n}\n"
                # Read in the write's check, or inside the decision's own send: before it settles.
                "async::Task<Dept> Repo::made(json body, Key key) {\n"
                '  co_return co_await sendCreate<Dept>(api, "/api/d/", std::move(body), key, "Failed");\n}\n'
                "async::Task<Rows> Repo::rows(json body) {\n"
                "  Rows saved;\n"
                "  std::function<void(const ApiResponse&)> check = [&saved](const ApiResponse& a) { saved = writtenRows(a); };\n"
                '  co_await sendChecked(api, net::Method::post, "/api/r/", body, std::nullopt, std::move(check));\n'
                "  co_return saved;\n}\n"
                "async::Task<json> Repo::copy() {\n"
                "  auto send = [this](std::string key) -> async::Task<json> {\n"
                '    const ApiResponse answer = co_await sendDecided(api, net::Method::post, "/api/c/", {}, key);\n'
                '    co_return createdObject(answer, "Failed");\n  };\n'
                '  co_return co_await decided(net::Method::post, "/api/c/", nullptr, send);\n}\n'
                # A write whose answer is no record made.
                "async::Task<void> Repo::cancel() {\n"
                '  co_await sendWrite(api, net::Method::post, "/api/x/cancel/");\n}\n',
        }
        self.assertEqual(self.faults(files), [
            "module/data/j/repo.cpp:1: create reads the record a write made after the write's decision was settled",
            "module/data/j/repo.cpp:5: open reads the record a write made after the write's decision was settled",
        ])

    def test_every_file_whose_hold_any_read_ends_says_why_and_still_does(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for path, reason in check.ANY_READ_BACK.items():
            self.assertGreater(len(reason.split()), 4, path)
            with open(os.path.join(root, path), encoding="utf-8") as source:
                self.assertIn("kAnyReadBack", source.read(), path)

    def test_every_allowed_site_says_why(self):
        for allowed in (check.ALLOWED, check.SPELLED, check.UNKEYED_QUEUED, check.UNHELD_POPUPS,
                        check.RECORD_AFTER_DECISION):
            for site, reason in allowed.items():
                self.assertGreater(len(reason.split()), 4, site)

    def test_every_allowed_site_is_still_in_the_tree(self):
        # An entry whose site has gone would let a new key minted there pass unseen.
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        texts = {}
        for path in {path for allowed in (check.ALLOWED, check.SPELLED, check.UNKEYED_QUEUED, check.UNHELD_POPUPS,
                                          check.RECORD_AFTER_DECISION)
                     for path, _ in allowed}:
            with open(os.path.join(root, path), encoding="utf-8") as source:
                texts[path] = source.read()
        declared = set()
        for path in check.source_files(root):
            with open(path, encoding="utf-8", errors="replace") as source:
                declared.update(check.DECLARED.findall(check.blank(source.read())))
        declared = frozenset(declared)
        for path, raw in texts.items():
            text = check.blank(raw)
            found = (({name for _, name in check.find_sites(text, declared)}, check.ALLOWED),
                     ({name for _, name in check.unheld_popup_sites(text)}, check.UNHELD_POPUPS),
                     ({name for _, name in check.spelled_sites(raw, text)}, check.SPELLED),
                     ({name for _, name in check.unkeyed_queued_sites(raw, text)}, check.UNKEYED_QUEUED),
                     ({name for _, name in check.record_after_decision_sites(text)}, check.RECORD_AFTER_DECISION))
            for names, allowed in found:
                for site_path, name in allowed:
                    if site_path == path:
                        self.assertIn(name, names, f"{path}: {name}")


if __name__ == "__main__":
    unittest.main()
