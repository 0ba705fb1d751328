#!/usr/bin/env python3
"""Cases of the layer check on a small tree: the direction of the layers and the screen areas."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers as check  # noqa: E402


class Layers(unittest.TestCase):
    def problems(self, files):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name in ("platform", "engine", "module", "plugins", "host"):
                (root / name).mkdir()
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            return [problem.split(": ", 1)[0] for problem in check.check(root, exceptions_checked=False)]

    def test_an_area_includes_its_own_files_the_shared_ones_and_the_layers_below(self):
        files = {
            "module/screens/sales/sales_list.cpp": '#include "screens/sales/sales_rules.hpp"\n'
                                                   '#include "screens/shared/feedback.hpp"\n'
                                                   '#include "data/models/sales/order.hpp"\n#include "ui/ui.hpp"\n',
            "module/screens/sales/sales_rules.hpp": '#include "screens/shared/page_navigation.hpp"\n',
            "module/screens/verticals/bar/bar_screen.cpp": '#include "screens/verticals/restaurant/check_screen.hpp"\n',
            # An include the exceptions list gives a reason for.
            "module/screens/settings/settings_screen.cpp": '#include "screens/workflows/workflow_settings_screen.hpp"\n',
        }
        self.assertEqual(self.problems(files), [])

    def test_another_areas_header_and_an_upward_include_are_reported_with_their_line(self):
        files = {
            "module/screens/sales/sales_list.cpp": '#include "screens/sales/sales_rules.hpp"\n'
                                                   '#include "screens/auth/account_page.hpp"\n',
            "module/screens/shared/detail.hpp": '#include "screens/orders/order_detail_screen.hpp"\n',
            "module/screens/orders/order_detail_screen.hpp": '#include "app/routes/pos_routes.hpp"\n',
            "module/core/widgets/card.hpp": '#include "data/models/product.hpp"\n',
        }
        self.assertEqual(sorted(self.problems(files)), [
            "module/core/widgets/card.hpp:1",
            "module/screens/orders/order_detail_screen.hpp:1",
            "module/screens/sales/sales_list.cpp:2",
            "module/screens/shared/detail.hpp:1",
        ])

    def test_an_exception_that_no_include_uses_is_reported(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name in ("platform", "engine", "plugins", "host", "module/screens/settings"):
                (root / name).mkdir(parents=True)
            (root / "module/screens/settings/settings_screen.cpp").write_text(
                '#include "screens/workflows/workflow_settings_screen.hpp"\n')
            unused = [problem for problem in check.check(root) if "is used by no include" in problem]
        self.assertEqual(len(unused), len(check.AREA_EXCEPTIONS) - 1)
        self.assertFalse(any("workflow_settings_screen" in problem for problem in unused))


if __name__ == "__main__":
    unittest.main()
