#!/usr/bin/env python3
"""Which archive the package's chroot is built from: the machine's own apt
sources in one-line and deb822 form, with the sources a wrong pick would
take (security, updates, source packages, disabled ones) listed first."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
from debian_mirror import archive  # noqa: E402

OS_RELEASE = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_CODENAME=bookworm\nID=debian\n'

# name, {file under /etc/apt: its text}, the address expected (None: an error)
CASES = [
    ("one-line, security and source packages first", {
        "sources.list": "deb-src file:/srv/src bookworm main\n"
                        "deb file:/srv/security bookworm-security main\n"
                        "# deb file:/srv/commented bookworm main\n"
                        "deb [arch=amd64 signed-by=/k.gpg] file:/srv/debian/ bookworm main contrib\n",
    }, "file:/srv/debian"),
    ("one-line options with spaces inside the brackets", {
        "sources.list": "deb [ arch=amd64 ] file:/srv/debian bookworm main\n",
    }, "file:/srv/debian"),
    ("one-line, the release without main", {
        "sources.list": "deb file:/srv/nonfree bookworm non-free\ndeb file:/srv/debian bookworm main\n",
    }, "file:/srv/debian"),
    ("deb822, the release beside its updates, security first", {
        "sources.list.d/debian.sources":
            "Types: deb\nURIs: file:/srv/security\nSuites: bookworm-security\nComponents: main\n\n"
            "Types: deb deb-src\n# a comment inside\nURIs: file:/srv/debian\nSuites: bookworm bookworm-updates\n"
            "Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n",
    }, "file:/srv/debian"),
    ("deb822, a disabled stanza and a disabled file skipped", {
        "sources.list.d/a.sources": "Enabled: no\nTypes: deb\nURIs: file:/srv/off\nSuites: bookworm\nComponents: main\n",
        "sources.list.d/b.sources.disabled": "Types: deb\nURIs: file:/srv/off2\nSuites: bookworm\nComponents: main\n",
        "sources.list.d/c.sources": "Types: deb\nURIs: file:/srv/debian\nSuites: bookworm\nComponents: main\n",
    }, "file:/srv/debian"),
    ("deb822, a field continued on the next line", {
        "sources.list.d/debian.sources": "Types: deb\nURIs: file:/srv/debian\nSuites: trixie\n bookworm\nComponents: main\n",
    }, "file:/srv/debian"),
    ("only another release's archive", {
        "sources.list": "deb file:/srv/debian trixie main\n",
    }, None),
    ("only source packages", {
        "sources.list.d/debian.sources": "Types: deb-src\nURIs: file:/srv/debian\nSuites: bookworm\nComponents: main\n",
    }, None),
    ("no sources at all", {}, None),
]


class DebianMirrorTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                apt_etc = os.path.join(root, "apt")
                os.makedirs(os.path.join(apt_etc, "sources.list.d"))
                for path, text in files.items():
                    with open(os.path.join(apt_etc, path), "w", encoding="utf-8") as file:
                        file.write(text)
                os_release = os.path.join(root, "os-release")
                with open(os_release, "w", encoding="utf-8") as file:
                    file.write(OS_RELEASE)
                if expected is None:
                    with self.assertRaises(LookupError):
                        archive(apt_etc, os_release)
                else:
                    self.assertEqual(archive(apt_etc, os_release), (expected, "bookworm"))


if __name__ == "__main__":
    unittest.main()
