#!/usr/bin/env python3
"""Finds idempotency keys minted by hand: a call of the program's random source or of a key maker outside
the one rule for the keys of writes (`WriteKey`, `DecisionKeys` in module/core/utils/write_key.hpp).

A write's key belongs to its content: a retry of the same content keeps it, an unknown outcome holds changed
content back until a read back, a refusal lets a corrected save take a new key, a decision pressed again is a
retry of it. A key drawn anywhere else escapes that rule, and a retry made under it can record one action
twice. So a key maker may be called only

- where the random source and the rule themselves live (module/core/utils/client_keys.*, write_key.cpp);
  a key kept outside a `WriteKey` (the outbox's own key of a queued write, a cart's checkout key, a body's
  client_key) takes its form from the rule's own makers (`WriteKey::queuedKey`, `WriteKey::fresh`, ...),
  which count as key makers themselves everywhere else;
- inside the arguments of a `WriteKey` or `DecisionKeys` it makes the keys of (`WriteKey key_{"booking"}`,
  `DecisionKeys keys_{[](const std::string& d) { return newClientKey("pay-" + d); }}`);
- at a site of ALLOWED below, each with the reason it is no idempotency key or keeps its key by the rule.

Two more shapes of a key made per call are reported, so that a form or sheet that stays open after a
failure cannot send the same write again under a new key without it being seen:

- a key spelled by hand from a prefix and a number (a temporary id, a stamp, the clock) in a write: a text
  literal ending in "_" joined to `std::to_string(...)`/`fmt::format(...)`, or a `fmt::format("..._{}")`,
  assigned to a name holding a key (`key`, `clientKey`, ...) or handed to `keyedApiCall` or a queue row. A repository
  takes the key of a create from its caller (the form's `WriteKey`, through `keyedCreate`), with a key
  maker of its own that the form's `WriteKey` calls (`static std::string createKey(...)` returning the
  form); a write whose repeat cannot record twice is allowed in SPELLED by its function, with the reason;
- an outbox write (`OfflineWrites::Write{...}`) sent with "POST" and no `.idempotencyKey`: the outbox then
  draws a key of its own for each call. Allowed in UNKEYED_QUEUED by its function, with the reason.

A key a page takes through `keyedCreate` (module/screens/shared/keyed_create.hpp) is settled through
`settleCreate` too: settled by hand (`key_.settle(...)`) after an unknown outcome, nothing holds other content
back until the page's list was read again, so an edited save after a lost answer could go under a new key
while the list read again failed. Such a call is reported, and so is the key handed to another's settle
(`config.settle(key_, done)`).

`settleCreate` (and `sendKeyedCreate`, `dialogKeyedCreate`, `dialogRecordSave`) takes the path of the list the
page reads again, so that only a read of that list ends the hold of other content (a badge or a picker read
tells nothing of the write). A page that reads back no one list passes `kAnyReadBack`, any read then ending
the hold; such a file is reported unless it is in ANY_READ_BACK, with the reason.

And a press refused on the device must leave its key as it was: a key settled `WriteOutcome::notRecorded`
inside a branch taken because the device is offline (an `if` whose condition names online, offline or
connected) is reported; such a branch settles `WriteOutcome::unsent`, which keeps an earlier unknown outcome
unknown.

A pop-up that sends a write and closes once it is answered holds itself while the write is on its way
(`ui::PopupHold`, `ui::holdPopup`, or the save sheet's `saveWhileOpen` / `saveAndClose`): else Escape, a tap
beside it or a drag closes it first, the outcome is said nowhere, and the same write made again from a new
pop-up goes under a new key. So a coroutine under module/screens that awaits something other than a pop-up
of its own and closes its pop-up after it (`closePopup`, `closedOnSuccess`, or a `popupOf` handle it takes)
without a hold is reported, unless its function is in UNHELD_POPUPS with the reason.

A write sent under a shared decision (`sendWrite` or `sendDecided` without the caller's key) has its decision
settled by the answer's status. A caller that reads the record made from the answer afterwards
(`createdRecord`, `createdObject`, `createdRecordBody`, `createdBody`, `writtenRows`) throws
`AnsweredWithoutRecord` on a success without it once the decision has already been settled as recorded, so
the press again goes under a new key and the server makes a second record. So a function that sends through
`sendWrite` or `sendDecided` and reads a created record in its own body is reported: read it in the write's
check (`sendCreate`, `sendChecked`), which runs before the decision is settled.

    python3 scripts/check_write_keys.py [ROOT] [PATH...]

Without paths it checks module/ and engine/ under ROOT (default: the checkout). Prints `file:line: ...` for
each site and exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402
from check_support import matching, run  # noqa: E402

SOURCE_DIRS = ("module", "engine")
SUFFIXES = (".cpp", ".hpp", ".h", ".cc")

# The key makers and random sources a key could be drawn from.
MAKERS = re.compile(
    r"\b(?P<name>newClientKey|clockClientKey|randomUuid|randomHex|randomBits|randomBelow|newKey|newWriteKey"
    r"|g_uuid_string_random|uuid_generate\w*|g_random_\w+"
    # The purchasing queue's id maker, in whose form the purchasing writes' keys are made.
    r"|queueId"
    # The rule's own makers of the forms kept outside a WriteKey: a call of them is a key drawn by hand too.
    r"|WriteKey\s*::\s*(?:queuedKey|fresh|clockKey))\s*\(|"
    r"\b(?P<engine>std::random_device|std::mt19937(?:_64)?|std::default_random_engine)\b"
)

# Where the random source and the rule live.
HOME = {
    "module/core/utils/client_keys.cpp",
    "module/core/utils/client_keys.hpp",
    "module/core/utils/write_key.cpp",
    "module/core/utils/write_key.hpp",
}

# (file, maker): why the site may call it.
ALLOWED = {
    ("module/data/services/offline_store_service.cpp", "WriteKey::queuedKey"):
        "the offline store's row id of a mutation, kept with the row; the write's key travels beside it",
    ("module/providers/cart_provider.cpp", "WriteKey::fresh"):
        "the cart's checkout key, stored with the cart and kept for every retry until the sale is answered",
    ("module/screens/verticals/restaurant/free_with_card.cpp", "WriteKey::fresh"):
        "one save's key, shared by its online attempt and the copy queued when the server is out of reach; "
        "each save sets the whole list, so a save made again cannot record twice",
    ("module/data/models/warehouse/packaging_run.cpp", "WriteKey::clockKey"):
        "the packaging run's client_key, made once with the run's draft and sent with it on every attempt",
    ("module/data/repositories/modules/purchases_writes.cpp", "queueId"):
        "the maker of the purchasing keys, called only by writeKey and decisionKeys, which wrap it",
    ("module/data/repositories/modules/purchases_repository.hpp", "queueId"):
        "the declaration of the purchasing queue's id maker",
    ("module/screens/purchases/request_for_quotation_detail_screen.cpp", "queueId"):
        "the maker of the page's DecisionKeys (decisionKey), called only by them",
    ("module/screens/purchases/supplier_quotation_detail_screen.cpp", "queueId"):
        "the maker of the page's DecisionKeys (decisionKey), called only by them",
    ("module/screens/portals/supplier_rfq_screens.cpp", "queueId"):
        "the maker of the page's DecisionKeys (actionKey), called only by them",
    ("module/data/services/api_service.cpp", "randomUuid"):
        "X-Request-ID names one request in the server's logs; it is no idempotency key",
    ("module/data/repositories/modules/services_writes.cpp", "newWriteKey"):
        "the services' key maker (\"create_service_record_<micros>\"), called only as the maker of the dialogs' WriteKey",
    ("module/data/repositories/modules/services_repository.hpp", "newWriteKey"):
        "the declaration of the services' key maker",
}

# (file, function): why the function may spell its write's key from a prefix and a number.
SPELLED = {
    ("module/providers/cart_provider.cpp", "cartProvider"):
        "the name the cart's draft is stored under on the device; it is no idempotency key",
    ("module/data/repositories/product_writes.cpp", "updateProduct"):
        "a PATCH of the product's fields called without its form's key: sent again it sets the same values and "
        "records no second product; the same key goes on its queued replay",
    ("module/data/repositories/sales_operations_repository.cpp", "postOrQueue"):
        "the fallback of a create or conversion called without its form's key (the screens pass theirs); the "
        "quotation decisions always pass the key the business holds for them, shared by the desk and the quotation's page",
    ("module/data/repositories/warehouse_adjustments.cpp", "updateAdjustmentReason"):
        "a PATCH of the reason's fields: sent again it sets the same values",
    ("module/data/repositories/warehouse_adjustments.cpp", "deleteAdjustmentReason"):
        "a delete of one reason: sent again after it was taken there is nothing more to delete",
    ("module/data/repositories/warehouse_stock_takes.cpp", "setCountingUnit"):
        "sets one line's counting unit: sent again it sets the same unit",
}

# (file, function): why the function's outbox write may go under a key the outbox draws for it.
UNKEYED_QUEUED = {
    ("module/data/repositories/modules/restaurant_check_send.cpp", "send"):
        "sends the check's waiting lines to the kitchen, a step the server takes once for those lines",
    ("module/data/repositories/modules/restaurant_kitchen_writes.cpp", "bumpTicket"):
        "moves a ticket on to the status the press names: sent again it names the same status",
    ("module/data/repositories/modules/restaurant_kitchen_writes.cpp", "dishDone"):
        "marks one dish done or not done: sent again it sets the same mark",
    ("module/data/repositories/modules/restaurant_check_writes.cpp", "bill"):
        "asks for the bill of one check, a step the server takes once",
    ("module/data/repositories/modules/agri_repository.cpp", "act"):
        "a step of one farm record the press names (close, harvest done), which the server takes once",
}

# A text ending in "_" joined to a number, or a format with "_{}": a key spelled from a prefix and a number.
NUMBERED = re.compile(r'"[^"\n]*_"\s*\+\s*(?:std::to_string|fmt::format)\s*\(|fmt::format\s*\(\s*"[^"\n]*_\{\}[^"\n]*"')
# What takes a key: a name holding one being given a value, the keyed call, or a queue row (its id is the
# key of its write).
KEY_SINK = re.compile(r"\b\w*[kK]ey\w*\s*(?:=(?!=)|\{|\()|\bkeyedApiCall\s*\(|\b(?:syncQueueRow|queueRow)\s*\(")
OUTBOX_WRITE = re.compile(r"\bOfflineWrites::Write\s+\w+\s*\{")
# A definition: a line at the left margin naming a function before its parameters, or a variable before
# its initialiser.
DEFINITION = re.compile(r"^[A-Za-z_][^\n;]*?\b(\w+)\s*[({]", re.M)


def function_at(text, offset):
    """The name of the function whose definition last begins at the left margin before `offset` (blanked)."""
    name = ""
    for match in DEFINITION.finditer(text, 0, offset):
        if not match.group(0).startswith(("namespace", "using", "struct", "class", "template")):
            name = match.group(1)
    return name


def statement_around(text, start, end):
    """The span of the statement holding [start, end) in `text` (blanked)."""
    begin = max(text.rfind(c, 0, start) for c in ";{}") + 1
    stop = text.find(";", end)
    return begin, len(text) if stop < 0 else stop


def spelled_sites(raw, text):
    """(offset, function) of every key spelled from a prefix and a number in `raw` (`text` is it blanked)."""
    sites = []
    seen = set()
    for match in NUMBERED.finditer(raw):
        if text[match.start()] != raw[match.start()]:
            continue  # in a comment
        begin, stop = statement_around(text, match.start(), match.end())
        if begin in seen or not KEY_SINK.search(text[begin:stop]):
            continue
        seen.add(begin)
        sites.append((match.start(), function_at(text, match.start())))
    return sites


def unkeyed_queued_sites(raw, text):
    """(offset, function) of every outbox write with "POST" and no key in `raw` (`text` is it blanked): its
    key set neither among its fields nor on the write before it is handed to the outbox."""
    sites = []
    for match in OUTBOX_WRITE.finditer(text):
        depth, i = 0, match.end() - 1
        while i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            if depth == 0:
                break
            i += 1
        method = re.search(r'\.method\s*=\s*"', text[match.end():i])
        if not method or not raw[match.end() + method.end():].startswith('POST"'):
            continue
        name = re.search(r"OfflineWrites::Write\s+(\w+)", match.group(0)).group(1)
        handed = text.find("OfflineWrites::instance().write", i)
        before = text[i:len(text) if handed < 0 else handed]
        if ".idempotencyKey" in text[match.end():i] or re.search(r"\b" + name + r"\.idempotencyKey\s*=", before):
            continue
        sites.append((match.start(), function_at(text, match.start())))
    return sites


SETTLE = re.compile(r"\bsettle\w*\s*\(")
CONNECTIVITY = re.compile(r"online|offline|connected", re.I)


def closing(text, i):
    """The offset of the bracket that closes the one at `i` in `text` (blanked), or len(text)."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] in "({[":
            depth += 1
        elif text[j] in ")}]":
            depth -= 1
            if depth == 0:
                return j
    return len(text)


def condition_before(text, end):
    """The condition of the `if (...)` that ends just before `end` in `text` (blanked), or None."""
    i = end - 1
    while i >= 0 and text[i].isspace():
        i -= 1
    if i < 0 or text[i] != ")":
        return None
    depth = 0
    j = i
    while j >= 0:
        depth += {")": 1, "(": -1}.get(text[j], 0)
        if depth == 0:
            break
        j -= 1
    if j < 0 or not re.search(r"\bif\s*$", text[:j]):
        return None
    return text[j + 1:i]


def offline_settle_sites(text):
    """(offset, call) of every key settled as not recorded in a branch taken offline in `text` (blanked)."""
    sites = []
    for match in SETTLE.finditer(text):
        stop = closing(text, match.end() - 1)
        if "WriteOutcome::notRecorded" not in text[match.end():stop]:
            continue
        # The `if` that guards the call: the one opening its block, or one before it in the same statement.
        begin = max(text.rfind(c, 0, match.start()) for c in ";{}")
        conditions = [condition_before(text, match.start())]
        if begin >= 0 and text[begin] == "{":
            conditions.append(condition_before(text, begin))
        statement = text[begin + 1:match.start()]
        head = re.match(r"\s*if\s*\(", statement)
        if head:
            conditions.append(statement[head.end():closing(statement, head.end() - 1)])
        if any(c is not None and CONNECTIVITY.search(c) for c in conditions):
            sites.append((match.start(), match.group(0).rstrip("( \t\n")))
    return sites


# The key handed to `keyedCreate` (its first argument), and where the shared piece settles it itself.
# The files whose keyed creates end their hold on any read answered (`kAnyReadBack`), with the reason.
ANY_READ_BACK = {
    "module/screens/accounting/accounting_balance_dialogs.cpp": "the opening balances' post reads the ledger behind again: several lists",
    "module/screens/business/business_onboarding_screen.cpp": "a new business and its plan's payment are read back through the account's businesses and the new business's configuration: several reads",
    "module/screens/customers/crm_segmentation_screen.cpp": "saveThenClose is one save of several dialogs, each passing the reload of its own list",
    "module/screens/documents/document_designer_content.cpp": "the templates and the receipt design are read again: several reads",
    "module/screens/expenses/claim_form.cpp": "the claim's page behind reads again through its onSaved: the caller's list",
    "module/screens/expenses/expense_category_dialog.cpp": "the active and the whole category lists are read again, whichever the page behind shows",
    "module/screens/portals/return_request_sheet.cpp": "the portal reads no list of the return requests it sends: the order behind marks its lines asked for on the device",
    "module/screens/pos/registers/register_form_sheet.cpp": "the page behind reads again through its onSaved: the caller's list",
    "module/screens/pos_session/cash_movements_screen.cpp": "the movements are read again inside the notifier's write, before the key is settled",
    "module/screens/pos_session/session_close_screen.cpp": "the session is read again as one record (by its id) through its provider",
    "module/screens/production/manufacturing/factory_dialogs.cpp": "the factory's lists are read again together: several reads",
    "module/screens/production/manufacturing/work_order_screen.cpp": "a labour booking or a finish reads the factory's order and lists again (refreshFactory): several reads",
    "module/screens/products/product_form_screen.cpp": "a product and its variants are read again as the product and its lists: several reads",
    "module/screens/products/stock_adjustment_screen.cpp": "an adjustment reads the product, its stock and the dashboard again: several reads",
    "module/screens/promotions/loyalty_tiers_screen.cpp": "its other settle is of a recorded outcome only",
    "module/screens/services/service_dialogs.cpp": "a service or category reads the categories, the services and the dashboard again: several lists",
    "module/screens/settings/settings_integrations.cpp": "its other settle is of a recorded outcome only",
    "module/screens/shared/quick_purchase_product.cpp": "shared by several pages, each reading its own list again",
    "module/screens/staff/payroll/advance_dialog.cpp": "the payroll's lists are read again together: several reads",
    "module/screens/staff/payroll/new_pay_run_dialog.cpp": "the payroll's lists are read again together: several reads",
    "module/screens/verticals/agribusiness/agribusiness_form_sheet.cpp": "shared by the farm's record kinds, each reading its own list",
    "module/screens/verticals/construction/site_forms.cpp": "shared by the site's record kinds, each reading its own list",
    "module/screens/verticals/pharmacy/screens/prescription_card.cpp": "a dispensing, claim or sale reads the prescriptions and the claims again: several lists",
    "module/screens/verticals/restaurant/check_screen.cpp": "the check is read again inside the action, before the key is settled, and may be served from the copy of a check made offline",
    "module/screens/verticals/restaurant/restaurant_seating.cpp": "opening a check reads the open checks and the tables again: two lists",
}

ANY_READ = re.compile(r"\bkAnyReadBack\b")


def any_read_back_sites(text):
    """(offset, "kAnyReadBack") of every keyed create in `text` (blanked) whose hold any read ends."""
    return [(match.start(), "kAnyReadBack") for match in ANY_READ.finditer(text)]


KEYED_CREATE = re.compile(r"\bkeyedCreate\s*\(\s*\*?\s*([A-Za-z_][\w.]*(?:->\w+)*)\s*,")
KEYED_HOME = {"module/screens/shared/keyed_create.hpp"}
READ_BACKS_HOME = "module/data/services/read_backs.hpp"


def keyed_settle_sites(text):
    """(offset, key) of every key of a `keyedCreate` in `text` (blanked) settled by hand in the same file."""
    sites = []
    for key in sorted({match.group(1) for match in KEYED_CREATE.finditer(text)}):
        # `key_.settle(...)`, or the key handed to a settle of another's (`config.settle(key_, done)`).
        name = r"(?<![\w.>])(?:\*\s*)?" + re.escape(key)
        settled = re.compile(name + r"\s*(?:\.|->)\s*settle\s*\(|(?:\.|->)\s*settle\s*\(\s*" + name + r"\s*,")
        sites += [(match.start(), key) for match in settled.finditer(text)]
    return sites


ASSOCIATED = re.compile(r"\b(WriteKey|DecisionKeys)\b")
# A member or variable declared as one of them, so that its initialiser `keys_(...)` counts as theirs.
DECLARED = re.compile(r"\b(?:WriteKey|DecisionKeys)\s+([A-Za-z_][A-Za-z_0-9]*)\s*[;{(=]")
OPENERS = {"(": ")", "{": "}"}


def rule_spans(text, declared=frozenset()):
    """The spans of the arguments of every `WriteKey`/`DecisionKeys` construction in `text` (blanked),
    with the initialisers of the names in `declared` (members of those types declared in a header)."""
    spans = []
    starts = list(ASSOCIATED.finditer(text))
    if declared:
        starts += list(re.finditer(r"\b(?:" + "|".join(sorted(declared)) + r")\b(?=\s*[({])", text))
    for match in starts:
        i = match.end()
        n = len(text)
        while i < n and text[i].isspace():
            i += 1
        # `WriteKey key_{...}`, `DecisionKeys keys_(...)`: a declared name before the arguments;
        # `std::make_unique<DecisionKeys>(...)`: the end of a template's arguments.
        name = re.match(r"[A-Za-z_][A-Za-z_0-9]*|>", text[i:])
        if name:
            i += name.end()
            while i < n and text[i].isspace():
                i += 1
        if i >= n or text[i] not in OPENERS:
            continue
        depth = 0
        start = i
        while i < n:
            c = text[i]
            if c in "({[":
                depth += 1
            elif c in ")}]":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        spans.append((start, i))
    return spans


# ---- pop-ups whose write closes them ----

# (file, function): why the function's pop-up is not held while it waits.
UNHELD_POPUPS = {
    ("module/screens/shared/customer_lookup.cpp", "pick"):
        "reads the picked customer's record before closing with it: a read, with no outcome to say",
    ("module/screens/pos/devices/printer_settings_sheet.cpp", "save"):
        "saves the device's own printer and scanner settings on the device: no server answer to wait for",
}

POPUP_SCREENS = "module/screens/"
AWAIT = re.compile(r"\bco_await\b")
# An await of a pop-up, a picker or a question of the function's own: nothing is on its way while it is open.
AWAITS_POPUP = re.compile(
    r"co_await\s+(?:ui::|sp::|feedback::)?(?:show\w*|open\w*Popup|open\w*Dialog|openBottomSheet|FileDialogs::\w+"
    r"|pick\w*|choose\w*|_?confirm\w*|_?ask\w*)\s*[<(]")
CLOSES_AFTER = re.compile(r"\b(?:closePopup|closedOnSuccess)\s*\(")
TAKES_POPUP = re.compile(r"\bpopupOf\s*\(")
HOLDS = re.compile(r"\b(?:PopupHold|holdPopup|saveWhileOpen|saveAndClose)\b")
NOT_CALLS = {"if", "for", "while", "switch", "catch", "return", "co_return", "sizeof", "decltype"}
QUALIFIERS = re.compile(r"(?:\bconst|\boverride|\bnoexcept|\bmutable|->\s*[\w:<>,\s*&]+?)\s*$")


def called_name(text, brace):
    """The name of the function or lambda whose body opens at `brace` (blanked): what precedes its
    parameters ("lambda" for a lambda); none when the brace opens no body."""
    head = text[:brace].rstrip()
    while not head.endswith(")"):
        if head.endswith("]"):
            return "lambda"  # one without parameters
        qualifier = QUALIFIERS.search(head)
        if not qualifier:
            return None
        head = head[:qualifier.start()].rstrip()
    opening = matching(text, len(head) - 1)
    if opening < 0:
        return None
    name = re.search(r"(\w+)\s*(?:<[^<>()]*>)?\s*$", text[:opening])
    before = text[:opening].rstrip()
    if name and name.group(1) in NOT_CALLS:
        return None
    if before.endswith("]"):
        return "lambda"
    return name.group(1) if name else None


def bodies(text):
    """(open, close, name) of every function and lambda body in `text` (blanked)."""
    found = []
    opened = []
    for i, c in enumerate(text):
        if c == "{":
            opened.append(i)
        elif c == "}" and opened:
            start = opened.pop()
            name = called_name(text, start)
            if name:
                found.append((start, i, name))
    return found


SENT_UNDER_DECISION = re.compile(r"\b(?:sendWrite|sendDecided)\s*\(")
READS_CREATED = re.compile(r"\b(?:createdRecord\s*<|createdObject\s*\(|createdRecordBody\s*\(|createdBody\s*\(|writtenRows\s*\()")
# Where the shared pieces themselves live.
CREATED_HOME = {
    "module/data/repositories/modules/module_calls.hpp",
    "module/data/repositories/modules/module_calls.cpp",
    "module/data/services/shared_decisions.cpp",
}


# A send made inside `decided(...)`, whose own send reads the record before `decided` settles the decision.
IN_DECIDED = re.compile(r"\bdecided\s*\(")
# (file, function): why the function may read the record a write made after its decision was settled.
RECORD_AFTER_DECISION = {
    ("module/data/repositories/pos_session_close.cpp", "openSession"):
        "an opening pressed again first reads the register's current session, so a session the server opened "
        "is found before any second opening is sent",
}


def record_after_decision_sites(text):
    """(offset, function) of every named function in `text` (blanked) that sends through `sendWrite` or
    `sendDecided` and reads a created record from the answer in its own body, after the decision settled."""
    sites = []
    for start, end, name in bodies(text):
        if name == "lambda":
            continue
        body = text[start:end]
        sent = SENT_UNDER_DECISION.search(body)
        if sent and not IN_DECIDED.search(body) and READS_CREATED.search(body, sent.end()):
            sites.append((start, name))
    return sites


def unheld_popup_sites(text):
    """(offset, function) of every coroutine in `text` (blanked) that closes its pop-up after an await of
    other work without holding it meanwhile."""
    sites = []
    found = bodies(text)
    for start, end, name in found:
        inner = [(a, b) for a, b, _ in found if start < a and b < end]

        def own(at):
            return not any(a < at < b for a, b in inner)

        waits = [m.start() for m in AWAIT.finditer(text, start, end) if own(m.start()) and not AWAITS_POPUP.match(text, m.start())]
        if not waits or HOLDS.search(text, start, end):
            continue
        closes = any(own(m.start()) and m.start() > waits[0] for m in CLOSES_AFTER.finditer(text, start, end)) or any(
            own(m.start()) for m in TAKES_POPUP.finditer(text, start, end))
        if closes:
            sites.append((start, name))
    return sites


def find_sites(text, declared=frozenset()):
    """(offset, maker) of every key maker called outside a rule's arguments in `text` (blanked)."""
    spans = rule_spans(text, declared)
    sites = []
    for match in MAKERS.finditer(text):
        maker = re.sub(r"\s+", "", match.group("name") or match.group("engine"))
        if any(start < match.start() < end for start, end in spans):
            continue
        sites.append((match.start(), maker))
    return sites


def source_files(root, dirs=SOURCE_DIRS, suffixes=SUFFIXES):
    for folder in dirs:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(suffixes):
                    yield os.path.join(base, name)


def faults_outside(root, paths, dirs, home, allowed, find_sites, fault):
    """The faults of a check that finds sites of one kind (`find_sites(text)`: (offset, name) in a blanked
    source) in the source files of `dirs` under `root` (or `paths`): every site but those in the files of
    `home` and in the functions of `allowed` ((file, function) pairs), each as `file:line: ` and `fault`."""
    faults = []
    for path in paths or sorted(source_files(root, dirs)):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative in home:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = blank(source.read())
        for offset, name in find_sites(text):
            if (relative, function_at(text, offset)) in allowed:
                continue
            faults.append(f"{relative}:{text.count(chr(10), 0, offset) + 1}: " + fault.format(name))
    return faults


def check(root, paths=None):
    faults = []
    files = paths or sorted(source_files(root))
    texts = {}
    raws = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            raws[path] = source.read()
            texts[path] = blank(raws[path])
    # The members are declared in headers and initialised in their classes' sources.
    declared = frozenset(name for text in texts.values() for name in DECLARED.findall(text))
    for path in files:
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative in HOME:
            continue
        text = texts[path]
        kinds = (
            (find_sites(text, declared), ALLOWED, "{} mints an idempotency key outside WriteKey and DecisionKeys "
             "(take the key from a WriteKey or DecisionKeys, or allow the site with its reason)"),
            (spelled_sites(raws[path], text), SPELLED, "{} spells a write's key from a prefix and a number "
             "(take it from the caller's WriteKey through keyedCreate, or allow the function with its reason)"),
            (unkeyed_queued_sites(raws[path], text), UNKEYED_QUEUED, "{} queues a POST under a key the outbox draws "
             "per call (pass the caller's key as .idempotencyKey, or allow the function with its reason)"),
            (offline_settle_sites(text), {}, "{}() marks a key not recorded for a press refused offline "
             "(settle it WriteOutcome::unsent, which leaves an earlier unknown outcome unknown)"),
            ([] if relative in KEYED_HOME else keyed_settle_sites(text), {}, "{} is taken through keyedCreate and "
             "settled by hand (settle it with settleCreate, which holds other content until the list was read again)"),
            ([] if relative in KEYED_HOME or relative in ANY_READ_BACK or relative == READ_BACKS_HOME
             else any_read_back_sites(text), {}, "{}: a keyed create whose hold any read ends (name the list the page "
             "reads again, or list the file in ANY_READ_BACK with its reason)"),
            ([] if relative in CREATED_HOME else record_after_decision_sites(text), RECORD_AFTER_DECISION, "{} reads the record a "
             "write made after the write's decision was settled (read it in the write's check, sendCreate or "
             "sendChecked, so that a success without it keeps the decision's key)"),
            (unheld_popup_sites(text) if relative.startswith(POPUP_SCREENS) else [], UNHELD_POPUPS,
             "{}() closes its pop-up once its write is answered but does not hold it meanwhile (hold it with "
             "ui::PopupHold, so that Escape, a tap beside it or a drag leaves no outcome unsaid, or allow the "
             "function with its reason)"),
        )
        for sites, allowed, fault in kinds:
            for offset, name in sites:
                if (relative, name) not in allowed:
                    faults.append(f"{relative}:{text.count(chr(10), 0, offset) + 1}: " + fault.format(name))
    return faults


def main(argv):
    return run(argv, check, "key(s) minted by hand")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
