#!/usr/bin/env python3
"""The playbook's check (--check: venue apply --dry-run) across 10 venue hosts of 4 rooms each,
40 simulators, Ansible forks 10, against the same check of one venue host.

Ansible's fan-out should carry the chain: limit 2.0 times one host's check. Also prints what one
host's check costs in Ansible over tonvara-cli run by hand on that host (its overhead).
Prints: chain_check_10x4_ratio=R limit=2.0 one_host_s=.. ten_hosts_s=.. cli_s=.. cli_10_hosts_s=..
ansible_overhead_s=.. one_host_cpu_s=.. ten_hosts_cpu_s=.. ansible_overhead_cpu_s=..
(cli_10_hosts_s: the ten hosts' tonvara-cli at once without Ansible, what the machine itself
gives; *_cpu_s: processor time of everything the run started).
"""

import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "chain"))
from chainlib import Ansible, VenueHost, tool  # noqa: E402

HOSTS = 10
ROOMS = ["Bar", "Side Room", "Cellar", "Terrace"]
FORKS = 10
LIMIT = 2.0
RUNS = 3
PLAYBOOK = Path(__file__).resolve().parents[1] / "tests" / "chain" / "venues.yml"


def median_seconds(action):
    """The median wall time of RUNS runs, and the median processor time of what they started."""
    times, cpu = [], []
    for _ in range(RUNS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        action()
        times.append(time.monotonic() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(times), statistics.median(cpu)


def main():
    with tempfile.TemporaryDirectory(prefix="tonvara-bench-chain-") as folder:
        work = Path(folder)
        ansible = Ansible(work)
        hosts = {}
        try:
            for i in range(HOSTS):
                name = "venue%02d" % (i + 1)
                hosts[name] = VenueHost(work / name, "Venue %d" % (i + 1), ROOMS)
                hosts[name].take_baselines()
            everyone = ansible.inventory(
                {name: {"venue_file": str(host.venue_file)} for name, host in hosts.items()})
            first = next(iter(hosts))
            one = ansible.inventory({first: {"venue_file": str(hosts[first].venue_file)}})

            def check(inventory):
                run = ansible.playbook(inventory, PLAYBOOK, "--check", "--forks", str(FORKS))
                if run.rc != 0:
                    raise RuntimeError("the check failed:\n" + run.output)

            def cli(names=(first,)):
                runs = [subprocess.Popen([str(tool("cli/tonvara-cli")), "venue", "apply",
                                          str(hosts[name].venue_file), "--dry-run", "--json"],
                                         stdout=subprocess.DEVNULL) for name in names]
                if any(run.wait() != 0 for run in runs):
                    raise RuntimeError("tonvara-cli venue apply --dry-run failed")

            check(one)  # the first run warms Ansible's caches, as a controller's would be
            one_host, one_host_cpu = median_seconds(lambda: check(one))
            ten_hosts, ten_hosts_cpu = median_seconds(lambda: check(everyone))
            by_hand, by_hand_cpu = median_seconds(cli)
            # The same ten checks by hand at once: what this machine gives without Ansible.
            by_hand_ten, _ = median_seconds(lambda: cli(list(hosts)))
        finally:
            for host in hosts.values():
                host.stop()
    # Processor time tells the cost apart from what a busy machine does to the wall time.
    print("chain_check_10x4_ratio=%.2f limit=%.1f one_host_s=%.2f ten_hosts_s=%.2f cli_s=%.2f "
          "cli_10_hosts_s=%.2f ansible_overhead_s=%.2f one_host_cpu_s=%.2f ten_hosts_cpu_s=%.2f "
          "ansible_overhead_cpu_s=%.2f"
          % (ten_hosts / one_host, LIMIT, one_host, ten_hosts, by_hand, by_hand_ten,
             one_host - by_hand, one_host_cpu, ten_hosts_cpu, one_host_cpu - by_hand_cpu))


if __name__ == "__main__":
    main()
