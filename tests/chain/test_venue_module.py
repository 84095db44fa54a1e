"""tonvara.venue.venue against two venue hosts on this machine, two simulators each.

Harbour's Side Room drifts from its baseline (Mute); Quay matches. The steps build on each
other in order: check and diff first, then apply, a second apply, a silent room.
"""

import json
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from chainlib import Ansible, VenueHost, changed_profile, tool

HERE = Path(__file__).resolve().parent
PLAYBOOK = HERE / "venues.yml"


def check_json(venue_file):
    run = subprocess.run([str(tool("cli/tonvara-cli")), "venue", "check", str(venue_file),
                          "--json"], capture_output=True, text=True)
    return {room["name"]: room for room in json.loads(run.stdout)["rooms"]}


class VenueModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="tonvara-chain-")
        work = Path(cls.work.name)
        cls.hosts = {}
        try:
            cls.ansible = Ansible(work)
            cls.hosts["harbour"] = VenueHost(work / "harbour", "Harbour", ["Bar", "Side Room"])
            cls.hosts["quay"] = VenueHost(work / "quay", "Quay", ["Stage", "Lounge"])
            # Pier's target stops answering in the middle of an upload: its baseline read and
            # an apply's read take 424 frames, the upload 212 more.
            cls.pier = VenueHost(work / "pier", "Pier", ["Jetty"],
                                 {"Jetty": ["--silent-after", "500"]})
            cls.pier.take_baselines()
            cls.pier.baseline("Jetty").write_text(
                changed_profile(cls.pier.baseline("Jetty"), "MUTE", 1))
            for host in cls.hosts.values():
                host.take_baselines()
            side = cls.hosts["harbour"].baseline("Side Room")
            cls.muted = changed_profile(side, "MUTE", 1)
            side.write_text(cls.muted)
        except Exception:
            cls.tearDownClass()
            raise
        cls.inventory = cls.ansible.inventory(
            {name: {"venue_file": str(host.venue_file)} for name, host in cls.hosts.items()})

    @classmethod
    def tearDownClass(cls):
        for host in list(cls.hosts.values()) + ([cls.pier] if hasattr(cls, "pier") else []):
            host.stop()
        cls.work.cleanup()

    def run_module(self, **arguments):
        """The module once, ad hoc, on harbour: whether it failed, and its result."""
        run = self.ansible.module(self.inventory, "harbour", "tonvara.venue.venue", arguments)
        return run.failed("harbour"), run.results["harbour"]

    def test_1_check_and_diff_show_the_drifted_room_and_write_nothing(self):
        harbour = self.hosts["harbour"]
        run = self.ansible.playbook(self.inventory, PLAYBOOK, "--check", "--diff")
        self.assertEqual(run.rc, 0, run.output)
        self.assertEqual(run.stats["harbour"]["changed"], 1, run.output)
        self.assertEqual(run.stats["quay"]["changed"], 0, run.output)
        output = run.output
        # The room's value before, the baseline's after, in diff's words.
        self.assertRegex(output, r"(?m)^-MUTE\s+Mute\s+off$")
        self.assertRegex(output, r"(?m)^\+MUTE\s+Mute\s+on$")
        self.assertIn("Harbour / Side Room (room)", output)
        self.assertNotIn("Harbour / Bar", output)
        # Nothing written: no room took the baseline, no backup, the baseline as it was.
        self.assertEqual(check_json(harbour.venue_file)["Side Room"]["status"], "drift")
        self.assertFalse((harbour.folder / "backups").exists())
        self.assertEqual(harbour.baseline("Side Room").read_text(), self.muted)

    def test_2_checked_reports_drift_without_a_change(self):
        failed, result = self.run_module(venue=str(self.hosts["harbour"].venue_file),
                                         state="checked", rooms=["side room"],
                                         cli=str(tool("cli/tonvara-cli")))
        self.assertFalse(failed, result)
        self.assertFalse(result["changed"])
        self.assertEqual([(r["name"], r["status"]) for r in result["rooms"]],
                         [("Side Room", "drift")])
        (difference,) = result["rooms"][0]["differences"]
        self.assertEqual((difference["key"], difference["targetText"],
                          difference["baselineText"]), ("MUTE", "off", "on"))

    def test_3_bad_venue_file_fails_with_file_and_line(self):
        bad = Path(self.work.name) / "bad.venue"
        bad.write_text("[Venue]\nName=Bad\n[Room Bar]\nPort=/dev/null\nColour=red\n")
        failed, result = self.run_module(venue=str(bad))
        self.assertTrue(failed, result)
        self.assertRegex(result["msg"], r"^%s:5: " % re.escape(str(bad)))
        # A room the venue file does not have is refused before any room is touched.
        failed, result = self.run_module(venue=str(self.hosts["harbour"].venue_file),
                                         rooms=["Cellar"])
        self.assertTrue(failed, result)
        self.assertIn("Cellar", result["msg"])

    def test_3b_upload_that_stops_fails_and_counts_as_changed(self):
        failed, result = self.run_module(venue=str(self.pier.venue_file), state="applied")
        self.assertTrue(failed, result)
        self.assertRegex(result["msg"], r"^Pier: room Jetty: failed at upload: ")
        # Part of the baseline reached the target: the room is not as it was.
        self.assertTrue(result["changed"])

    def test_4_apply_uploads_only_the_drifted_room(self):
        run = self.ansible.playbook(self.inventory, PLAYBOOK)
        self.assertEqual(run.rc, 0, run.output)
        results = run.results
        self.assertTrue(results["harbour"]["changed"])
        self.assertFalse(results["quay"]["changed"])
        statuses = {r["name"]: (r["status"], r["uploaded"]) for r in results["harbour"]["rooms"]}
        self.assertEqual(statuses, {"Bar": ("unchanged", False), "Side Room": ("applied", True)})
        self.assertEqual({r["status"] for r in results["quay"]["rooms"]}, {"unchanged"})
        self.assertEqual(check_json(self.hosts["harbour"].venue_file)["Side Room"]["status"],
                         "match")

    def test_5_second_apply_changes_nothing(self):
        run = self.ansible.playbook(self.inventory, PLAYBOOK)
        self.assertEqual(run.rc, 0, run.output)
        self.assertEqual({h: s["changed"] for h, s in run.stats.items()},
                         {"harbour": 0, "quay": 0})

    def test_6_silent_room_fails_its_host_by_name(self):
        bar = self.hosts["harbour"].sims["Bar"]
        bar.command("silent")
        try:
            run = self.ansible.playbook(self.inventory, PLAYBOOK)
            self.assertNotEqual(run.rc, 0, run.output)
            self.assertEqual(run.stats["harbour"]["failed"], 1, run.output)
            self.assertEqual(run.stats["quay"]["failed"], 0, run.output)
            results = run.results
            self.assertRegex(results["harbour"]["msg"], r"^Harbour: room Bar: failed at connect: ")
            self.assertNotIn("Side Room", results["harbour"]["msg"])

            # Allowed: a warning names the room, and the host is fine.
            run = self.ansible.playbook(self.inventory, PLAYBOOK, "-e", "allow_unreachable=true")
            self.assertEqual(run.rc, 0, run.output)
            harbour = run.results["harbour"]
            self.assertEqual(harbour["unreachable_rooms"], ["Bar"])
            self.assertTrue(any("room Bar did not answer" in w for w in harbour["warnings"]),
                            harbour)
        finally:
            bar.command("talk")


if __name__ == "__main__":
    unittest.main(verbosity=2)
