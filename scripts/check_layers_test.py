#!/usr/bin/env python3
"""Cases of the layer direction check, on a small tree: includes from a layer above, and by a relative path."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers as check  # noqa: E402


class Layers(unittest.TestCase):
    def faults(self, files):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            return [fault.split(": ", 1)[1] for fault in check.check(root)]

    def test_includes_against_the_direction_or_by_a_relative_path(self):
        cases = {
            "module/data/repositories/a.hpp": '#include "screens/shared/widgets/b.hpp"\n',
            "platform/net/a.hpp": '#include "ui/ui.hpp"\n',
            "plugins/audio/a.cpp": '#include "data/services/c.hpp"\n',
            # The build's include roots cannot see these: the file's own folder is searched first.
            "module/data/repositories/b.cpp": '#include "../../../screens/shared/widgets/b.hpp"\n',
            "module/screens/shared/c.cpp": '#include "../shared/d.hpp"\n',
            "platform/sql/a.cpp": '#  include "../async/task.hpp"\n',
            "module/core/utils/e.hpp": '#include "core/../data/f.hpp"\n',
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertEqual(len(self.faults({name: text})), 1, name)

    def test_what_is_left_alone(self):
        files = {
            "module/screens/shared/a.hpp": '#include "data/services/api_service.hpp"\n#include "ui/ui.hpp"\n',
            "module/data/local/b.cpp": '#include "b.hpp"\n#include <../x.hpp>\n',
            "module/screens/c.cpp": '#include "app/routes/table.hpp"  // a source: the include roots check it\n',
            "platform/async/d.hpp": '// #include "../old.hpp" was here\n',
        }
        self.assertEqual(self.faults(files), [])


if __name__ == "__main__":
    unittest.main()
