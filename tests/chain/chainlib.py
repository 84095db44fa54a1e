"""A chain of venue hosts on this machine, for the Ansible tests and the benchmark.

Each venue host is an inventory host on ansible_connection=local with a folder of its own: its
venue file, its baselines and the links of its simulators. The collection is built with
ansible-galaxy and installed into a private collections path, as a user installs it.
"""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
COLLECTION = SOURCE / "ansible" / "tonvara" / "venue"


def build_dir():
    return Path(os.environ.get("TONVARA_BUILD_DIR", SOURCE / "build"))


def tool(name):
    """A program of the build: cli/tonvara-cli, sim/tonvara-target-sim."""
    path = build_dir() / name
    if not path.is_file():
        raise RuntimeError("%s is not built (set TONVARA_BUILD_DIR)" % path)
    return path


def _end_with_parent():
    """In the child: SIGTERM when the test or benchmark that started it ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(signal.SIGTERM))


class Simulator:
    """One target simulator on a pseudo-terminal, its link at `link`, commands on its stdin."""

    def __init__(self, link, arguments=()):
        self.link = Path(link)
        # Its output goes to a file: a pipe nobody reads would fill and stop the simulator.
        self.output = self.link.with_suffix(".out")
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(
                [str(tool("sim/tonvara-target-sim")), "--link", str(self.link)] + list(arguments),
                stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL, text=True,
                preexec_fn=_end_with_parent)
        for _ in range(200):
            if self.output.read_text().startswith("ready ") or self.process.poll() is not None:
                break
            time.sleep(0.05)
        if not self.output.read_text().startswith("ready "):
            self.stop()
            raise RuntimeError("the simulator at %s did not start: %r"
                               % (link, self.output.read_text()))

    def command(self, text):
        """silent, talk, set G M A V ... (see tonvara-target-sim --help)."""
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.stdin.close()
        self.process.wait(timeout=30)


def read_profile(port, output):
    subprocess.run([str(tool("cli/tonvara-cli")), "read", "--port", str(port), "--output",
                    str(output)], check=True, stdout=subprocess.DEVNULL)


def changed_profile(profile, key, value):
    """The profile's text with one key set to another value."""
    text = Path(profile).read_text()
    new, count = re.subn(r"(?m)^%s=.*$" % re.escape(key), "%s=%s" % (key, value), text)
    if count != 1:
        raise RuntimeError("%s has no single key %s" % (profile, key))
    return new


class VenueHost:
    """A venue host's folder with a simulator per room and a venue file."""

    def __init__(self, folder, venue_name, rooms, sim_arguments=None):
        """sim_arguments: {room: [simulator options]} for rooms that misbehave."""
        self.folder = Path(folder)
        self.venue_name = venue_name
        self.folder.mkdir(parents=True)
        (self.folder / "baselines").mkdir()
        self.sims = {}
        try:
            for room in rooms:
                self.sims[room] = Simulator(self.folder / ("%s.tty" % room.replace(" ", "_")),
                                            (sim_arguments or {}).get(room, ()))
        except Exception:
            self.stop()
            raise
        self.venue_file = self.folder / "venue.ini"

    def baseline(self, room):
        return self.folder / "baselines" / ("%s.Lumaroch" % room.replace(" ", "_"))

    def write_venue(self):
        lines = ["[Venue]", "Name=%s" % self.venue_name, ""]
        for room, sim in self.sims.items():
            lines += ["[Room %s]" % room, "Port=%s" % sim.link,
                      "Baseline=%s" % self.baseline(room).relative_to(self.folder), ""]
        self.venue_file.write_text("\n".join(lines))

    def take_baselines(self):
        """Every room's baseline is what it holds now."""
        for room, sim in self.sims.items():
            read_profile(sim.link, self.baseline(room))
        self.write_venue()

    def stop(self):
        for sim in self.sims.values():
            sim.stop()


class Ansible:
    """ansible-playbook and ansible with the collection installed from its built tarball."""

    def __init__(self, work):
        self.work = Path(work)
        tarballs = self.work / "dist"
        subprocess.run(["ansible-galaxy", "collection", "build", str(COLLECTION),
                        "--output-path", str(tarballs)], check=True, stdout=subprocess.DEVNULL)
        (tarball,) = tarballs.glob("tonvara-venue-*.tar.gz")
        self.collections = self.work / "collections"
        subprocess.run(["ansible-galaxy", "collection", "install", "-p", str(self.collections),
                        str(tarball)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.tarball = tarball
        self.env = dict(os.environ)
        self.env.update({
            "ANSIBLE_COLLECTIONS_PATH": str(self.collections),
            "ANSIBLE_LOCAL_TEMP": str(self.work / "ansible-tmp"),
            "ANSIBLE_REMOTE_TEMP": str(self.work / "ansible-tmp"),
            "ANSIBLE_HOME": str(self.work / "ansible-home"),
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_RETRY_FILES_ENABLED": "0",
            "ANSIBLE_HOST_KEY_CHECKING": "0",
            # tonvara-cli from the build, found on PATH as on an installed host.
            "PATH": "%s:%s" % (tool("cli/tonvara-cli").parent, os.environ.get("PATH", "")),
        })
        self.env.pop("ANSIBLE_CONFIG", None)

    def inventory(self, hosts, group="venues"):
        """hosts: {name: {var: value}}; every host on ansible_connection=local."""
        document = {group: {"hosts": {}}}
        for name, variables in hosts.items():
            document[group]["hosts"][name] = dict(
                variables, ansible_connection="local",
                ansible_python_interpreter=shutil.which("python3"))
        path = Path(tempfile.mkstemp(suffix=".json", dir=self.work)[1])
        path.write_text(json.dumps(document))
        return path

    def playbook(self, inventory, playbook, *arguments):
        """Runs a playbook; its exit status, text, recap and each host's last task result."""
        return self._run(["ansible-playbook", "-i", str(inventory), str(playbook)]
                         + list(arguments))

    def module(self, inventory, host, module, arguments):
        """One module on one host, ad hoc."""
        return self._run(["ansible", host, "-i", str(inventory), "-m", module,
                          "-a", json.dumps(arguments)])

    def _run(self, command):
        tree = Path(tempfile.mkdtemp(prefix="tree-", dir=self.work))
        env = dict(self.env, ANSIBLE_CALLBACKS_ENABLED="ansible.builtin.tree",
                   ANSIBLE_CALLBACK_TREE_DIR=str(tree), ANSIBLE_LOAD_CALLBACK_PLUGINS="1")
        run = subprocess.run(command, env=env, capture_output=True, text=True)
        results = {path.name: json.loads(path.read_text()) for path in tree.iterdir()}
        shutil.rmtree(tree)
        return Run(run.returncode, run.stdout + run.stderr, results)


class Run:
    """One ansible or ansible-playbook run."""

    def __init__(self, rc, output, results):
        self.rc = rc
        self.output = output
        self.results = results  # {host: the result of its last task}
        # {host: {ok, changed, failed, ...}} from the PLAY RECAP.
        self.stats = {}
        for name, counts in re.findall(r"(?m)^(\S+)\s+:\s+(ok=.*)$", output):
            self.stats[name] = {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", counts)}

    def failed(self, host):
        """Whether the host failed: by its recap, or an ad hoc run's FAILED! line."""
        if host in self.stats:
            return self.stats[host]["failed"] > 0
        return re.search(r"(?m)^%s \| FAILED!" % re.escape(host), self.output) is not None

    def ran(self, task):
        """Whether the text output shows that task (or handler) running."""
        return re.search(r"(?m)^(TASK|RUNNING HANDLER) \[[^\]]*%s\]" % re.escape(task),
                         self.output) is not None
