#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: platform (async, state, router, net, sql, docs), then the engine (ui, embedding,
gtk, testing), then the application module's core ← data ← providers ← screens ← app. A file may include
its own layer and any layer below it. Plugins and the host sit beside the module and may not include it.

The build itself refuses an upward include in a source file of the module: each layer compiles with an
include root that holds only its own and the lower layers (module/CMakeLists.txt). What it cannot see is
left here: the module's headers (a header is compiled only where it is included, perhaps only from above)
and the folders outside the module. A path that climbs out of its folder ("../") is found beside the
including file rather than under an include root, so it would pass both: the module and the platform
libraries name every header from their library's root, and an include with a ".." step fails here.

Within the screens layer each area (a folder of module/screens) includes only its own files, screens/shared
and the layers below; it opens another area's screen through its route. The few includes of another area
that stand are listed in AREA_EXCEPTIONS, each with the reason it stands.

Usage: check_layers.py [<source root>]   (default: the checkout this script lives in)
Prints one line per include against the direction and exits 1 when there is any.
"""

import pathlib
import re
import sys

PLATFORM = ("async", "state", "router", "net", "sql", "docs")
ENGINE = ("ui", "embedding", "gtk", "testing")
MODULE = ("core", "data", "providers", "screens", "app")

# The rank of each include root: a file of rank r may include roots of rank <= r.
RANKS = {name: 0 for name in PLATFORM}
RANKS.update({name: 1 for name in ENGINE})
RANKS.update({name: 2 + index for index, name in enumerate(MODULE)})
# Folders that may use the platform and the engine but nothing of the module.
BESIDE_MODULE = ("plugins", "host")

# (including area, included header under screens/) → why the include stands.
AREA_EXCEPTIONS = {
    # Route tables: a detail route that falls back to a list names the list's screen by its class.
    ("customers", "orders/invoices_list.hpp"): "a customer's invoices page is the invoice list filtered to the customer",
    ("customers", "sales_operations/sales_operations_screen.hpp"): "a customer's operations page is the sales operations screen filtered to the customer",
    ("orders", "sales_operations/sales_operations_screen.hpp"): "a quotation path that does not read opens the sales operations screen",
    # One screen shown inside another area's page.
    ("orders", "sales_operations/online_orders_screen.hpp"): "the sales list shows the online orders as one of its tabs",
    ("settings", "workflows/workflow_settings_screen.hpp"): "the settings' Workflows section is the workflow settings page's content",
    ("system", "workflows/workflow_audit_screen.hpp"): "the audit log shows the workflow audit as one of its tabs",
    ("system", "platform/platform_activity_screen.hpp"): "the business's announcements open under the notifications list as its child route",
    ("verticals", "sales_operations/website_requests_screen.hpp"): "the restaurant and bar dashboards show their website requests panel",
    ("verticals", "services/services_workspace_screen.hpp"): "the pharmacy's services section is the services workspace",
    ("verticals", "expenses/expense_form.hpp"): "the farm records its costs with the expense form",
    ("sales", "sales_operations/sales_operations_screen.hpp"): "the sales forms and the product offer page are installed into the sales operations screen",
    ("settings", "business/onboarding_catalogue.hpp"): "the modules page lists the farm's submodules from the onboarding catalogue",
    ("sales", "sales_operations/sales_operation_pickers.hpp"): "the sales line drafts use the operations' product and customer pickers",
    ("auth", "pos/widgets/business_switcher_screen.hpp"): "after sign-in the business chooser is the till's business switcher",
    ("orders", "pos/terminal_receipts.hpp"): "an order's receipt is printed from the till's receipt sources",
    ("orders", "sales/create_invoice_dialog.hpp"): "an invoice is corrected with the sales area's invoice dialog",
    ("products", "verticals/restaurant/free_with_card.hpp"): "a product's free-with items are the restaurant's free-with card",
    ("purchases", "products/price_list_rules.hpp"): "an RFQ's delivery date is written as the price lists write their dates",
    # The supplier portal shows the buyer's RFQ documents in the supplier's hands.
    ("portals", "purchases/purchase_order_dialogs.hpp"): "the supplier portal acknowledges a purchase order with the buyer's dialog",
    ("portals", "purchases/quotation_body.hpp"): "the supplier portal shows a quotation as the buyer sees it",
    ("portals", "purchases/quote_editor_screen.hpp"): "the supplier portal edits its quote with the buyer's quote editor",
    ("portals", "purchases/rfq_conversation_screen.hpp"): "the supplier portal's RFQ messages are the buyer's conversation",
    ("portals", "purchases/rfq_quote_matrix.hpp"): "the supplier portal compares quotes with the buyer's quote matrix",
    # Factory products are production recipes, edited as the restaurant edits its recipes.
    ("production", "verticals/restaurant/menu/menu_editors.hpp"): "factory products and work orders edit recipes with the menu's recipe editors",
    ("production", "verticals/restaurant/menu/menu_rules.hpp"): "factory products check recipes with the menu's recipe rules",
    ("sales_operations", "verticals/restaurant/shared/restaurant_alerts.hpp"): "online orders for a restaurant raise the kitchen's order alerts",
}

# The exceptions a check found in use; one that nothing uses any more is reported, so the list stays the
# list of includes that stand.
EXCEPTIONS_USED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc", ".inc"}


def layer_of(root, path):
    """The rank of the file at `path` and a label for messages, or None for files outside the layers."""
    parts = path.relative_to(root).parts
    if parts[0] == "platform" and len(parts) > 2:
        return RANKS.get(parts[1], 0), f"platform/{parts[1]}"
    if parts[0] == "engine":
        return 1, "engine"
    if parts[0] == "module" and len(parts) > 2 and parts[1] in MODULE:
        return RANKS[parts[1]], f"module/{parts[1]}"
    if parts[0] in BESIDE_MODULE:
        return 1, parts[0]
    return None


def include_rank(target):
    first = target.split("/", 1)[0]
    if "/" not in target:
        return None  # a neighbour in the same folder
    return RANKS.get(first)


# Folders whose includes name every header from a library root, never by a path relative to the file.
ROOTED = ("platform", "module")


def screen_area(root, path):
    """The area folder of a file of module/screens, or None."""
    parts = path.relative_to(root).parts
    if len(parts) > 3 and parts[0] == "module" and parts[1] == "screens":
        return parts[2]
    return None


def area_problem(area, target):
    """The message for an include of another screen area, or None when it may stand."""
    if area is None or not target.startswith("screens/"):
        return None
    included = target[len("screens/"):]
    other = included.split("/", 1)[0]
    if other in (area, "shared") or "/" not in included:
        return None
    if (area, included) in AREA_EXCEPTIONS:
        EXCEPTIONS_USED.add((area, included))
        return None
    return (f"screens/{area} includes \"{target}\" of the area screens/{other}; move what both use to screens/shared "
            "or open the screen through its route")


def check(root, exceptions_checked=True):
    problems = []
    EXCEPTIONS_USED.clear()
    for folder in ("platform", "engine", "module", "plugins", "host"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            # The build's include roots check the direction of a module source's includes.
            direction = not (folder == "module" and path.suffix == ".cpp")
            layer = layer_of(root, path)
            if layer is None:
                continue
            rank, label = layer
            where = path.relative_to(root)
            area = screen_area(root, path)
            with path.open(encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if folder in ROOTED and ".." in target.split("/"):
                        problems.append(f"{where}:{number}: {label} includes \"{target}\" by a relative path; "
                                        "name it from the library's root")
                        continue
                    crossing = area_problem(area, target)
                    if crossing:
                        problems.append(f"{where}:{number}: {crossing}")
                        continue
                    target_rank = include_rank(target)
                    if direction and target_rank is not None and target_rank > rank:
                        problems.append(f"{where}:{number}: {label} includes \"{target}\" from a layer above it")
    if exceptions_checked and (root / "module" / "screens").is_dir():
        for area, included in sorted(set(AREA_EXCEPTIONS) - EXCEPTIONS_USED):
            problems.append(f"scripts/check_layers.py: the exception for screens/{area} including "
                            f"\"screens/{included}\" is used by no include; remove it")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer direction "
              "(platform ← engine ← core ← data ← providers ← screens ← app), by a relative path, or of another "
              "screen area")
        return 1
    print("layer direction: no include against it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
