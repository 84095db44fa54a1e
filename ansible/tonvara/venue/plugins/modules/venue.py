#!/usr/bin/python
# -*- coding: utf-8 -*-
# Runs on a venue host: drives tonvara-cli's venue commands through their JSON documents.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: venue
short_description: Keep the rooms of a venue on their baselines with tonvara-cli
description:
  - Checks every room of a venue file (or the rooms named) against its baseline, or applies the
    baselines, by running C(tonvara-cli venue check) or C(tonvara-cli venue apply) with C(--json)
    on the venue host.
  - In check mode C(state=applied) runs C(venue apply --dry-run), which reads every room and writes
    nothing, to no room and no file (no backup either). The task reports changed when some room
    would get an upload.
  - In diff mode each room that differs from its baseline shows one line per differing setting as
    C(tonvara-cli diff) words it (profile key, title and value); before holds the room's values and
    after the baseline's.
  - A room that does not answer, or fails, fails the task with the room's name and cause, unless
    C(allow_unreachable) is set, which turns rooms that do not answer into a warning.
version_added: 1.0.0
author:
  - Tonvara developers
options:
  venue:
    description:
      - The venue file on the venue host (an INI file with one C([Room NAME]) section per room).
    type: path
    required: true
  state:
    description:
      - C(checked) reads every room and reports how it stands against its baseline; it never
        writes to a room and never reports a change.
      - C(applied) is C(venue apply) - each room is read and backed up, and a room that differs
        from its baseline gets the whole baseline uploaded and read back to verify.
    type: str
    choices: [checked, applied]
    default: checked
  rooms:
    description:
      - The rooms to work, by name (without regard to case). Every room of the venue when absent.
      - A name the venue file does not have fails the task and touches no room.
    type: list
    elements: str
  allow_unreachable:
    description:
      - When true, rooms that do not answer (C(status=unreachable) for a check, failed at the
        C(connect) step for an apply) are listed in a warning instead of failing the task. A room
        that answered and then failed still fails it.
    type: bool
    default: false
  cli:
    description:
      - The path of tonvara-cli on the venue host. Found on C(PATH) when absent.
    type: path
notes:
  - Supports check mode and diff mode.
  - Needs tonvara-cli on the venue host (the C(tonvara) package; the role M(tonvara.venue.host)
    installs it) and access to the rooms' serial ports or device servers, usually as root.
  - While C(tonvara-cli serve) holds the rooms' lines the venue commands go through it.
seealso:
  - name: tonvara-cli(1)
    description: The venue file and the JSON documents of the venue commands (C(man tonvara-cli)).
"""

EXAMPLES = r"""
- name: See which rooms drifted, writing nothing
  tonvara.venue.venue:
    venue: /var/lib/tonvara/venue.ini
    state: checked

- name: Put every room back on its baseline (run with --check --diff first)
  tonvara.venue.venue:
    venue: /var/lib/tonvara/venue.ini
    state: applied

- name: Apply two rooms only, with tonvara-cli from a build folder
  tonvara.venue.venue:
    venue: /srv/harbour/venue.ini
    state: applied
    rooms:
      - Bar
      - Side Room
    cli: /opt/tonvara/bin/tonvara-cli

- name: Check a venue whose cellar may be switched off tonight
  tonvara.venue.venue:
    venue: /var/lib/tonvara/venue.ini
    allow_unreachable: true
  register: harbour

- name: Name the drifted rooms
  ansible.builtin.debug:
    msg: "{{ harbour.rooms | selectattr('status', 'equalto', 'drift') | map(attribute='name') }}"
"""

RETURN = r"""
venue_name:
  description: The venue's name, from its C([Venue]) section or the file's base name.
  returned: when tonvara-cli read the venue file
  type: str
  sample: Harbour
rooms:
  description:
    - The rooms as tonvara-cli's JSON document lists them, in the venue file's order.
  returned: when tonvara-cli read the venue file
  type: list
  elements: dict
  contains:
    name:
      description: The room's name.
      type: str
      sample: Bar
    port:
      description: The room's port as the venue file gives it.
      type: str
      sample: tcp://10.0.0.12:4001
    status:
      description:
        - C(match), C(drift) or C(unreachable) for C(state=checked).
        - C(unchanged), C(applied), C(would-change) (check mode) or C(failed) for C(state=applied).
      type: str
      sample: drift
    differences:
      description:
        - The settings whose baseline differs from what the room held when it was read, each with
          C(key), C(title), the raw C(baseline) and C(target) numbers and C(baselineText) and
          C(targetText) as C(tonvara-cli diff) words them.
      type: list
      elements: dict
      returned: when the room was read
      sample: [{"key": "MUTE", "title": "Mute", "baseline": 1, "target": 0,
                "baselineText": "on", "targetText": "off"}]
    step:
      description: Where a failed room stopped (connect, read, backup, upload, verify).
      type: str
      returned: when the room failed
      sample: connect
    error:
      description: Why the room failed, in tonvara-cli's words.
      type: str
      returned: when the room failed
    uploaded:
      description: Whether the whole baseline was uploaded to the room and taken.
      type: bool
      returned: C(state=applied)
    verified:
      description: Whether the room was read back equal to its baseline after the upload.
      type: bool
      returned: C(state=applied)
    backup:
      description: The backup this run wrote of the room.
      type: str
      returned: C(state=applied) outside check mode, when the room was read
    seconds:
      description: How long the room's work took.
      type: float
unreachable_rooms:
  description: The rooms that did not answer, listed in a warning because of C(allow_unreachable).
  returned: always
  type: list
  elements: str
  sample: [Cellar]
"""

import json

from ansible.module_utils.basic import AnsibleModule

# tonvara-cli's exit status for a usage error or a bad venue file; 0 and 1 carry a document.
EXIT_USAGE = 2


def cli_arguments(params, check_mode):
    if params["state"] == "applied":
        arguments = ["venue", "apply", params["venue"], "--json"]
        if check_mode:
            arguments.append("--dry-run")
    else:
        arguments = ["venue", "check", params["venue"], "--json"]
    for room in params["rooms"] or []:
        arguments += ["--room", room]
    return arguments


def did_not_answer(room):
    # A check says so itself; an apply stops at its first step when no target answered.
    return room.get("status") == "unreachable" or (
        room.get("status") == "failed" and room.get("step") == "connect"
    )


def is_failure(room):
    return room.get("status") in ("unreachable", "failed")


def cause(room):
    if room.get("status") == "failed":
        return "failed at %s: %s" % (room.get("step", "?"), room.get("error", "no cause given"))
    return room.get("error") or "no answer"


def room_diff(venue_name, room):
    """Before: the room's values; after: the baseline's; one line per differing setting."""
    differences = room.get("differences") or []
    if not differences:
        return None
    key_width = max(len(d["key"]) for d in differences)
    title_width = max(len(d["title"]) for d in differences)

    def lines(side):
        return "".join(
            "%s  %s  %s\n"
            % (d["key"].ljust(key_width), d["title"].ljust(title_width), d[side])
            for d in differences
        )

    label = "%s / %s" % (venue_name, room["name"])
    return {
        "before_header": "%s (room)" % label,
        "after_header": "%s (baseline)" % label,
        "before": lines("targetText"),
        "after": lines("baselineText"),
    }


def main():
    module = AnsibleModule(
        argument_spec=dict(
            venue=dict(type="path", required=True),
            state=dict(type="str", choices=["checked", "applied"], default="checked"),
            rooms=dict(type="list", elements="str"),
            allow_unreachable=dict(type="bool", default=False),
            cli=dict(type="path"),
        ),
        supports_check_mode=True,
    )
    params = module.params
    cli = params["cli"] or module.get_bin_path("tonvara-cli", required=True)

    command = [cli] + cli_arguments(params, module.check_mode)
    rc, out, err = module.run_command(command)
    if rc == EXIT_USAGE:
        # A bad venue file (FILE:LINE: reason) or a room the file does not have.
        module.fail_json(msg=err.strip() or "tonvara-cli ended with exit status 2",
                         rc=rc, cmd=command)
    try:
        document = json.loads(out)
        rooms = document["rooms"]
        venue_name = document["venue"]
    except (ValueError, KeyError, TypeError):
        module.fail_json(msg="tonvara-cli gave no venue document (exit status %d): %s"
                         % (rc, (err or out).strip()), rc=rc, cmd=command)

    # Not "unreachable": Ansible takes a true value of that key for the host being unreachable.
    result = dict(changed=False, venue_name=venue_name, rooms=rooms, unreachable_rooms=[])
    if params["state"] == "applied":
        if module.check_mode:
            result["changed"] = any(r.get("status") == "would-change" for r in rooms)
        else:
            # A room whose upload began changed: frames went out even when the upload or its
            # verify then failed.
            result["changed"] = any(
                r.get("uploaded") or (r.get("status") == "failed"
                                      and r.get("step") in ("upload", "verify"))
                for r in rooms)

    if module._diff:
        result["diff"] = [d for d in (room_diff(venue_name, r) for r in rooms) if d]

    failures = []
    for room in rooms:
        if not is_failure(room):
            continue
        if params["allow_unreachable"] and did_not_answer(room):
            result["unreachable_rooms"].append(room["name"])
            module.warn("%s: room %s did not answer: %s" % (venue_name, room["name"], cause(room)))
        else:
            failures.append("room %s: %s" % (room["name"], cause(room)))
    # tonvara-cli's own warnings (a baseline that lacks some keys) reach the play's output.
    for line in err.splitlines():
        if line.startswith("warning: "):
            module.warn(line[len("warning: "):])
    if failures:
        module.fail_json(msg="%s: %s" % (venue_name, "; ".join(failures)), rc=rc, **result)
    if rc not in (0, 1):
        module.fail_json(msg="tonvara-cli ended with exit status %d: %s" % (rc, err.strip()),
                         rc=rc, **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
