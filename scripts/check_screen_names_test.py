#!/usr/bin/env python3
"""Cases of the screen name check, on a small tree: what reaches a placeholder while its screen is built."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_screen_names as check  # noqa: E402

SCREENS = {
    "module/screens/products/units_screen.hpp": "class UnitsScreen final : public ui::ConsumerStatefulView {};\n",
    "module/screens/products/units_screen.cpp":
        "const ScreenRegistration<UnitsScreen> kUnitsScreen{ScreenModule::productEditing};\n",
    "module/screens/pos/pos_dashboard.cpp":
        "const ScreenRegistration<PosDashboard> kPosDashboard{\n    ScreenModule::cashSessions,\n    build};\n",
    # Built but not registered yet: a text name for it still misses it.
    "module/screens/customers/customer_list_screen.hpp": "class CustomerListScreen : public ui::StatefulView {};\n",
    "module/screens/hotel/events_screen.cpp":
        "const ScreenRegistration<EventsScreen> kEventsScreen{ScreenModule::hotel};\n",
    "module/screens/shared/note.hpp": "// class ProductDetailScreen is not built: a comment\nclass ProductDetailScreen;\n",
}


class ScreenNames(unittest.TestCase):
    def faults(self, routes):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in {**SCREENS, "module/app/routes/table.cpp": routes}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            return [fault.split(": ", 1)[1] for fault in check.check(root)]

    def test_text_names_near_a_built_screen(self):
        cases = {
            "the exact name": 'screen(M::productEditing, "UnitsScreen")',
            "a letter dropped": 'screen(M::productEditing, "UnitScreen")',
            "two letters swapped": 'screen(M::productEditing, "UnistScreen")',
            "another case": 'screen(M::productEditing, "unitsScreen")',
            "a built page with a separate neighbour": 'screen(M::hotel, "EventsScreen")',
            "a suffix added": 'screen(M::cashSessions, "PosDashboardScreen")',
            "through a helper": 'product("CustomerListScren", M::customers)',
        }
        for name, route in cases.items():
            with self.subTest(name):
                faults = self.faults(f"void add() {{ table.page(1, \"/x\", \"x\", {route}); }}\n")
                self.assertEqual(len(faults), 1, faults)
                self.assertIn("goes to a placeholder page", faults[0])

    def test_typed_names_need_a_registration_for_their_module(self):
        faults = self.faults("a(screen<UnitsScreen>(M::productLists));\n"
                             "b(screen<CustomerListScreen>(M::customers));\n"
                             "c(screen<PosDashboard>(ScreenModule::cashSessions));\n"
                             "d(authRoute<CustomerListScreen>(screens, \"/x\", \"x\"));\n")
        self.assertEqual(faults, ["UnitsScreen is routed for module productLists but registers for productEditing",
                                  "CustomerListScreen has no screen registration",
                                  "CustomerListScreen has no screen registration"])

    def test_what_is_left_alone(self):
        routes = ('screen(M::productLists, "ProductDetailScreen");\n'  # declared only in a comment and forward
                  'screen(M::reports, "ZUnitsReport");\n'  # two edits away
                  'screen(M::hotel, "EventScreen");\n'  # one event's page, not the events page
                  'screen<UnitsScreen>(M::productEditing);\n'
                  'ui::Text{.text = "Back"};  // "UnitsScreen" in a comment\n'
                  'go("/products/units");\n')
        self.assertEqual(self.faults(routes), [])

    def test_a_routed_form_that_saves_and_leaves_is_held(self):
        form = ("Node WarehouseFormScreen::build(BuildContext& context) {{\n  return {page};\n}}\n"
                "async::Task<void> WarehouseFormScreen::save() {{\n  setState([&] {{ {flag} = true; }});\n"
                "  co_await write();\n  {leave};\n}}\n")
        cases = {
            "a form left mid-save": (form.format(page="Box{}", flag="saving_", leave="closePage(context())"), 1),
            "held": (form.format(page="heldWhileSaving(saving_, Box{})", flag="saving_", leave="closePage(context())"), 0),
            "a save in a state": (form.format(page="Box{}", flag="form_.saving", leave="closePageOr(context(), \"/w\")"), 1),
            "a page that stays after its save": (form.format(page="Box{}", flag="saving_", leave="refresh()"), 0),
            "a page that does not save": (form.format(page="Box{}", flag="open_", leave="closePage(context())"), 0),
            "the hold in a comment only": (form.format(page="Box{}  // heldWhileSaving(saving_, ...)", flag="saving_",
                                                       leave="page->router->pop(true)"), 1),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                SCREENS["module/screens/warehouse/warehouse_form_screen.cpp"] = text
                try:
                    faults = self.faults("a(screen<WarehouseFormScreen>(M::warehouse));\n")
                finally:
                    del SCREENS["module/screens/warehouse/warehouse_form_screen.cpp"]
                held = [fault for fault in faults if "heldWhileSaving" in fault]
                self.assertEqual(len(held), expected, faults)

    def test_a_sheet_that_saves_is_held(self):
        sheet = ("class ExpenseSheet final : public ui::StatefulViewOf<Props> {{\n public:\n"
                 "  Node build(BuildContext&) override {{\n    return {content};\n  }}\n"
                 "  void press() {{ setState([&] {{ {flag} = true; }}); }}\n}};\n"
                 "async::Task<void> ExpenseSheet::save() {{\n  co_await write();\n  {close};\n}}\n")
        box = 'Column{.children = {SheetTitleBar{.title = "New"}, Button{.label = "Save"}}}'
        cases = {
            "a sheet left mid-save": (sheet.format(content=box, flag="saving_", close="closePopup(context(), true)"), 1),
            "held": (sheet.format(content=f"heldWhileSaving(saving_, {box})", flag="saving_", close="closePopup(context(), true)"), 0),
            "held by its save": (sheet.format(content=box, flag="saving_", close="const ui::PopupHold held(context())"), 0),
            "held in a comment only": (sheet.format(content=box + "  // heldWhileSaving(saving_, ...)", flag="busy_",
                                                    close="popup.close(true)"), 1),
            "closed by its opener, its title bar shown": (sheet.format(content=box, flag="saving_", close="onSaved()"), 1),
            "a dialog that saves nothing": (sheet.format(content="Text{}", flag="open_", close="closePopup(context())"), 0),
            "a page's save, its pop-ups only asking": (sheet.format(content="Text{}", flag="saving_",
                                                                    close="closePopup(inside, true)"), 0),
            "its close button live while held": (sheet.format(
                content='heldWhileSaving(zeroing_, IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); }})',
                flag="zeroing_", close="refresh()"), 1),
            "its close button off while saving": (sheet.format(
                content='heldWhileSaving(saving_, IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); }, '
                        '.enabled = !saving_})', flag="saving_", close="refresh()"), 0),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                SCREENS["module/screens/expenses/expense_sheet.cpp"] = text
                try:
                    faults = self.faults("")
                finally:
                    del SCREENS["module/screens/expenses/expense_sheet.cpp"]
                self.assertEqual(len([f for f in faults if "ExpenseSheet" in f]), expected, faults)

    def test_a_sheet_held_through_its_base_or_a_helper(self):
        base = ("class ChangeDialog : public ui::StatefulViewOf<Props> {\n protected:\n"
                "  async::Task<void> finish() {\n    const ui::PopupHold held(context());\n    co_await write();\n"
                "    closePopup(context(), true);\n  }\n  bool saving_ = false;\n};\n"
                "class EditDialog final : public ChangeDialog {\n  void save() { setState([&] { saving_ = true; }); finish(); }\n};\n")
        helper = ("template <typename Write>\nasync::Task<void> saveThenClose(ui::StatefulView& dialog, Write& write) {\n"
                  "  const ui::PopupHold heldOpen(dialog.context());\n  co_await write();\n  ui::closePopup(dialog.context(), true);\n}\n"
                  "class GroupDialog final : public ui::StatefulViewOf<Props> {\n"
                  "  void save() { setState([&] { saving_ = true; }); saveThenClose(*this, write); closePopup(context()); }\n};\n")
        for name, text in {"a base's save": base, "a helper's": helper}.items():
            with self.subTest(name):
                SCREENS["module/screens/staff/staff_dialogs.cpp"] = text
                try:
                    self.assertEqual(self.faults(""), [])
                finally:
                    del SCREENS["module/screens/staff/staff_dialogs.cpp"]


if __name__ == "__main__":
    unittest.main()
