#!/usr/bin/env python3
"""check_layers_test.py - the layer check against small planted trees under the real README."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = pathlib.Path(__file__).resolve().parent
README = SCRIPTS.parent / "README.md"

# (name, file planted, include line, the reason the check must name; None: the tree stays clean)
CASES = [
    ("UpwardHeaderOnlyInclude", "PostlarkFeature/api/Planted.hpp", '#include "server/APIRouter.hpp"',
     "api includes the higher layer server/"),
    ("SiblingRouteFamily", "PostlarkFeature/agent/Planted.cpp", '#include "compat/CorvaneRoutes.hpp"',
     "route family agent includes its peer compat/"),
    ("DesktopBelowTheShell", "PostlarkFeature/window/Planted.cpp", '#include "desktop/Sound.hpp"',
     "window includes desktop/, which only shell may include"),
    ("DesktopAboveItsBase", "PostlarkFeature/desktop/Planted.cpp", '#include "window/MainWindow.hpp"',
     "desktop sits on platform and includes the higher layer window/"),
    ("DesktopIncludesTheViewModel", "PostlarkFeature/desktop/Planted.cpp", '#include "inbox/InboxViewModel.hpp"',
     "desktop sits on platform and includes the higher layer inbox/"),
    ("KitIncludesTheViewModel", "PostlarkFeature/widgets/Planted.hpp", '#include "inbox/InboxViewModel.hpp"',
     "widgets sits on text and includes the higher layer inbox/"),
    ("CoreIncludesTheKit", "PostlarkFeature/inbox/Planted.cpp", '#include "widgets/TextStyles.hpp"',
     "inbox includes widgets/, which only desktop, window, viewer and shell may include"),
    ("ViewerFolderIncludesTheShell", "PostlarkFeature/viewer/html/Planted.cpp", '#include "shell/Planted.hpp"',
     "viewer includes the higher layer shell/"),
    ("TamberIncludesTheCore", "TamberApps/Planted.cpp", '#include "model/EmailMessage.hpp"',
     "TamberApps never includes PostlarkFeature (includes model/)"),
    ("DownwardInclude", "PostlarkFeature/server/Planted.cpp", '#include "agent/MCPEndpoint.hpp"', None),
    ("ShellIncludesDesktop", "PostlarkFeature/shell/Planted.cpp", '#include "desktop/Sound.hpp"', None),
    ("ViewerFolderIncludesTheKit", "PostlarkFeature/viewer/checks/Planted.cpp", '#include "widgets/TextStyles.hpp"',
     None),
    ("DesktopIncludesTheKit", "PostlarkFeature/desktop/Planted.cpp", '#include "widgets/QStringFromUTF8.hpp"',
     None),
    ("KitIncludesTextHelpers", "PostlarkFeature/widgets/Planted.cpp", '#include "text/OutsideText.hpp"', None),
    ("ComposeBelowTheFamilies", "PostlarkFeature/compat/Planted.cpp", '#include "compose/Planted.hpp"', None),
    ("SystemHeader", "PostlarkFeature/text/Planted.cpp", "#include <server/whatever.hpp>", None),
]


class LayerCheckTest(unittest.TestCase):
    def run_check(self, planted, include):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            shutil.copy(README, root / "README.md")
            path = root / planted
            path.parent.mkdir(parents=True)
            path.write_text("// planted\n\n" + include + "\n", encoding="utf-8")
            return subprocess.run([sys.executable, str(SCRIPTS / "check_layers.py"), "--root", str(root)],
                                  capture_output=True, text=True)

    def test_planted_includes(self):
        for name, planted, include, reason in CASES:
            with self.subTest(name):
                result = self.run_check(planted, include)
                if reason is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    continue
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout.strip(), f"{planted}:3: {reason}")

    def test_missing_layer_list_is_an_error(self):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            (root / "README.md").write_text("# Postlark\n\n## Layout\n\nNothing here.\n\n## End\n")
            result = subprocess.run([sys.executable, str(SCRIPTS / "check_layers.py"), "--root", str(root)],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 2)
            self.assertIn("no layer chain", result.stderr)


if __name__ == "__main__":
    unittest.main()
