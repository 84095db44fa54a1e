"""tonvara.venue.host on a scratch root: what it writes, that a second run changes nothing,
that a changed venue file restarts serve, and that the token never shows."""

import json
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from chainlib import SOURCE, Ansible, Simulator, read_profile, tool

HERE = Path(__file__).resolve().parent
PLAYBOOK = HERE / "host.yml"
TOKEN = "harbour-token-7f3a9c21e5"
RESTART = "Restart tonvara-serve"


class HostRoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="tonvara-role-")
        work = Path(cls.work.name)
        cls.ansible = Ansible(work)
        # The units where the package puts them, as dpkg would lay them out.
        cls.root = work / "root"
        units = cls.root / "usr/share/doc/tonvara/examples/systemd"
        units.mkdir(parents=True)
        for unit in (SOURCE / "cli/venue/systemd").iterdir():
            shutil.copy(unit, units)
        # The baselines on the controller, read from a simulator.
        controller = work / "controller"
        controller.mkdir()
        sim = Simulator(work / "room.tty")
        try:
            read_profile(sim.link, controller / "bar.Lumaroch")
        finally:
            sim.stop()
        shutil.copy(controller / "bar.Lumaroch", controller / "side.Lumaroch")
        cls.variables = {
            "tonvara_root": str(cls.root),
            "tonvara_systemd": False,
            "tonvara_venue_name": "Harbour",
            "tonvara_rooms": [
                {"name": "Bar", "port": str(work / "absent-bar"),
                 "baseline": str(controller / "bar.Lumaroch")},
                {"name": "Side Room", "port": str(work / "absent-side"),
                 "baseline": str(controller / "side.Lumaroch")},
            ],
            "tonvara_serve": True,
            "tonvara_serve_listen": "0.0.0.0:8350",
            "tonvara_serve_token": TOKEN,
        }
        cls.inventory = cls.ansible.inventory({"harbour": cls.variables})

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def converge(self, *arguments):
        return self.ansible.playbook(self.inventory, PLAYBOOK, *arguments)

    def test_converges_and_a_second_run_changes_nothing(self):
        run = self.converge("--diff", "-v")
        self.assertEqual(run.rc, 0, run.output)
        self.assertNotIn(TOKEN, run.output)

        venue = self.root / "var/lib/tonvara/venue.ini"
        # tonvara-cli takes the written file whole; its rooms' ports are not there, so each
        # is unreachable (exit status 1, where a bad file would give 2).
        run = subprocess.run([str(tool("cli/tonvara-cli")), "venue", "check", str(venue),
                              "--json"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        document = json.loads(run.stdout)
        self.assertEqual(document["venue"], "Harbour")
        self.assertEqual([(r["name"], r["status"]) for r in document["rooms"]],
                         [("Bar", "unreachable"), ("Side Room", "unreachable")])
        self.assertTrue((self.root / "var/lib/tonvara/baselines/side.Lumaroch").is_file())
        # serve's start sets its state folder's mode; the role's must agree, or every run
        # after a start would change it back.
        unit = (SOURCE / "cli/venue/systemd/tonvara-serve.service").read_text()
        (mode,) = re.findall(r"(?m)^StateDirectoryMode=(\d+)$", unit)
        self.assertEqual(stat.S_IMODE(venue.parent.stat().st_mode), int(mode, 8))

        token = self.root / "etc/tonvara/serve.token"
        self.assertEqual(token.read_text(), TOKEN + "\n")
        self.assertEqual(stat.S_IMODE(token.stat().st_mode), 0o600)

        systemd = self.root / "etc/systemd/system"
        for unit in ("tonvara-venue-check.service", "tonvara-venue-check.timer",
                     "tonvara-serve.service"):
            self.assertEqual((systemd / unit).read_text(),
                             (SOURCE / "cli/venue/systemd" / unit).read_text())
        # The drop-ins name the host's paths, never the scratch root.
        check = (systemd / "tonvara-venue-check.service.d/tonvara-venue.conf").read_text()
        self.assertIn("\nExecStart=/usr/bin/tonvara-cli venue check /var/lib/tonvara/venue.ini "
                      "--metrics /var/lib/prometheus/node-exporter/tonvara.prom\n", check)
        serve = (systemd / "tonvara-serve.service.d/tonvara-venue.conf").read_text()
        self.assertIn("\nExecStart=/usr/bin/tonvara-cli serve /var/lib/tonvara/venue.ini "
                      "--listen 0.0.0.0:8350 --token-file /etc/tonvara/serve.token\n", serve)
        self.assertTrue((self.root / "var/lib/prometheus/node-exporter").is_dir())
        # systemd reads the units with their drop-ins without a complaint, but that tonvara-cli
        # and its man page are not installed on this machine.
        verify = subprocess.run(["systemd-analyze", "verify"]
                                + [str(systemd / unit) for unit in ("tonvara-venue-check.service",
                                   "tonvara-venue-check.timer", "tonvara-serve.service")],
                                capture_output=True, text=True)
        complaints = [line for line in (verify.stdout + verify.stderr).splitlines()
                      if not re.search(r"/usr/bin/tonvara-cli is not executable|"
                                       r"'man tonvara-cli\(1\)' failed", line)]
        self.assertEqual(complaints, [])

        run = self.converge()
        self.assertEqual(run.rc, 0, run.output)
        self.assertEqual(run.stats["harbour"]["changed"], 0, run.output)
        self.assertFalse(run.ran(RESTART), run.output)

        # A room on another port: the venue file changes and serve is restarted.
        rooms = [dict(room) for room in self.variables["tonvara_rooms"]]
        rooms[1]["port"] = "tcp://10.0.0.12:4001"
        run = self.converge("-e", json.dumps({"tonvara_rooms": rooms}))
        self.assertEqual(run.rc, 0, run.output)
        self.assertTrue(run.ran(RESTART), run.output)
        self.assertIn("Port=tcp://10.0.0.12:4001", venue.read_text())

    def test_serve_beyond_loopback_needs_a_token(self):
        run = self.converge("-e", json.dumps({"tonvara_serve_token": ""}))
        self.assertNotEqual(run.rc, 0)
        self.assertTrue(run.failed("harbour"), run.output)
        self.assertIn("needs tonvara_serve_token", run.output)

    def test_check_mode_on_a_bare_host_writes_nothing(self):
        bare = Path(self.work.name) / "bare"
        bare.mkdir()
        inventory = self.ansible.inventory(
            {"harbour": dict(self.variables, tonvara_root=str(bare))})
        run = self.ansible.playbook(inventory, PLAYBOOK, "--check")
        self.assertEqual(run.rc, 0, run.output)
        self.assertGreater(run.stats["harbour"]["changed"], 0, run.output)
        self.assertEqual(list(bare.iterdir()), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
