#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/doc-examples on small pages, each showing one fault it must catch (or pass).

    test_doc_examples.py WORK_DIR

WORK_DIR is a folder outside /tmp (the examples get a /tmp of their own).
"""

import subprocess
import sys
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "doc-examples"
WORK = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None

GOOD_MD = """\
```sh test
echo "a line   of output"
# expect: a line of output
```
"""

# (name, file name, text, mode, what the output must say; None: it passes)
CASES = [
    ("a good example passes", "good.md", GOOD_MD, "run", None),
    ("a missing line of output fails", "expect.md",
     "```sh test\necho something else\n# expect: the line\n```\n", "run",
     "no line of output contains 'the line'"),
    ("a command that fails in the middle fails the example", "middle.md",
     "```sh test\nfalse\necho after\n# expect: after\n```\n", "run",
     "exit status 1, expected 0"),
    ("an expected exit status is checked", "status.md",
     "```sh test exit=2\nexit 3\n# expect: nothing\n```\n", "run", "exit status 3, expected 2"),
    ("an example needs an expected line", "noexpect.md", "```sh test\ntrue\n```\n", "run",
     "needs a '# expect: ' line"),
    ("an unmarked block that starts the simulator is refused", "unmarked.md",
     "```sh\ntonvara-target-sim --link /tmp/x &\n```\n", "run", "is not marked 'sh test'"),
    ("an example's /tmp is its own", "tmp.md",
     "```sh test\ntest -z \"$(ls -A /tmp)\" && echo empty\n# expect: empty\n```\n", "run", None),
    ("a man page example runs as it renders", "good.1",
     ".TH X 1\n.SH NAME\nx \\- y\n.SH EXAMPLES\n.\\\" test\n.EX\n"
     "printf \\(aq%s\\en\\(aq \\-\\-quoted\n# expect: --quoted\n.EE\n", "run", None),
    ("a font escape in a man page example is refused", "font.1",
     ".TH X 1\n.SH NAME\nx \\- y\n.SH EXAMPLES\n.\\\" test\n.EX\n"
     "echo \\fBbold\\fR\n# expect: bold\n.EE\n", "run", "has no place in a tested example"),
    ("a man page with a groff warning fails", "warn.1",
     ".TH X 1\n.SH NAME\nx \\- y\n.XY\n", "man", "warning"),
    ("a man page without SEE ALSO fails", "nosee.1",
     ".TH X 1\n.SH NAME\nx \\- y\n.SH SYNOPSIS\nx\n.SH DESCRIPTION\nx\n.SH FILES\nx\n"
     ".SH EXIT STATUS\nx\n", "man", "no SEE ALSO section"),
    ("a link to a missing heading fails", "links.md",
     "# Here\n\n[ok](#here) [bad](good.md#nowhere)\n", "links",
     "names no heading of good.md"),
]


class DocExamples(unittest.TestCase):
    def test_cases(self):
        pages = WORK / "pages"
        pages.mkdir(parents=True, exist_ok=True)
        (pages / "good.md").write_text(GOOD_MD)
        for name, file, text, mode, says in CASES:
            with self.subTest(name):
                page = pages / file
                page.write_text(text)
                option = {"run": ["--work", str(WORK / "scratch")], "man": ["--man-pages"],
                          "links": ["--links"]}[mode]
                done = subprocess.run([sys.executable, str(SCRIPT), *option, str(page)],
                                      capture_output=True, text=True)
                output = done.stdout + done.stderr
                if says is None:
                    self.assertEqual(done.returncode, 0, output)
                else:
                    self.assertNotEqual(done.returncode, 0, output)
                    self.assertIn(says, output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
