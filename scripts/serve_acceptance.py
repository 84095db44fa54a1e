"""The venue server's page in headless chromium; see scripts/acceptance-serve.

The page's timers run on a virtual clock that this script advances (serve_page.VIRTUAL_TIME):
the page's retries, holds and time-outs happen when the script says, never by waiting on the
wall clock. Network answers are real, and every wait for one polls for its effect with a
generous bound that a passing run never reaches.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import traceback
import urllib.error
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from serve_page import (PHONE, Run, Server, Sim, as_laptop, as_phone, card, centre, control,
                        is_live, rooms_connected, scheme, tap, touch, wait_until)

build, art, screenshot_to = sys.argv[1], sys.argv[2], sys.argv[3]
run = Run(build, art)
passes = failures = 0

CONNECT_TIMEOUT = 40
STAFF_TOKEN = "anna-0123456789abcdef"
VIEWER_TOKEN = "door-0123456789abcdef"
# The page's own intervals, as app.js names them.
RETRY_MS = 1000
HOLD_MS = 450
REPEAT_MS = 110


def step(name, ok, reason=""):
    global passes, failures
    print(f"{name:<44} {'ok' if ok else 'FAIL ' + reason}", flush=True)
    if ok:
        passes += 1
    else:
        failures += 1
    return ok


def level_frame(group, value):
    return f"CD,02,06,00,{group:02X},{value:02X}"


def key_frame(value):
    return f"CD,02,0B,00,00,{value:02X}"


def mute_frame(on):
    return f"CD,02,07,00,00,{1 if on else 0:02X}"


def advance(driver, ms):
    driver.execute_script("window.__clock.advance(arguments[0])", ms)


def shown_level(driver, room, key):
    return control(driver, room, f'output[data-for="{key}"]').text


def press(driver, key, times):
    """Keys as a keyboard sends them: to whatever has the focus."""
    for _ in range(times):
        ActionChains(driver).send_keys(key).perform()


def swipe_up(driver, x, y):
    """A finger put down at x, y that pushes the page up by 200 px, as a scroll does."""
    touch(driver, "touchStart", [(x, y)])
    for i in range(1, 11):
        touch(driver, "touchMove", [(x, y - 20 * i)])
    touch(driver, "touchEnd", [])
    # A fling goes on for a while, and a tap during it only stops it.
    last = [None]

    def settled():
        now = driver.execute_script("return window.scrollY")
        still, last[0] = now == last[0], now
        return still

    wait_until(lambda: time.sleep(0.1) or settled())


def scroll_into_middle(driver, element):
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    time.sleep(0.05)


def contrast(a, b):
    def luminance(rgb):
        def channel(c):
            c /= 255
            return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
        r, g, b = (channel(c) for c in rgb)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def colour(text):
    return tuple(int(v) for v in re.findall(r"[\d.]+", text)[:3])


def outline_contrasts(driver, room):
    """The lowest contrast of every control's outline against its card, by the control."""
    found = driver.execute_script("""
        const card = arguments[0];
        const out = [];
        const cardBg = getComputedStyle(card).backgroundColor;
        for (const c of card.querySelectorAll('button, select')) {
          out.push([c.dataset.key + ' ' + c.textContent.trim().slice(0, 8),
                    getComputedStyle(c).borderTopColor, cardBg]);
        }
        const range = card.querySelector('input[type=range]');
        out.push(['level track', getComputedStyle(range).getPropertyValue('--outline')
                  || getComputedStyle(document.documentElement).getPropertyValue('--outline'),
                  cardBg]);
        return out;""", card(driver, room))
    result = []
    for name, line, background in found:
        line = line.strip()
        if line.startswith("#"):
            line = f"rgb({int(line[1:3], 16)}, {int(line[3:5], 16)}, {int(line[5:7], 16)})"
        result.append((contrast(colour(line), colour(background)), name))
    return min(result)


def ax_nodes(driver):
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    out = []
    for node in nodes:
        if node.get("ignored"):
            continue
        role = node.get("role", {}).get("value", "")
        name = node.get("name", {}).get("value", "")
        out.append((role, name))
    return out


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


# ---- the run -----------------------------------------------------------------------------

try:
    bar, side = Sim(run, "bar", "Bar"), Sim(run, "side", "Side Room")
    venue = run.venue("harbour.venue", [bar, side])
    server = Server(run, venue)
    step("server listens", True)

    driver = run.driver()
    as_phone(driver)
    driver.get(server.url())
    step("page shows both rooms", wait_until(
        lambda: rooms_connected(driver, ("Bar", "Side Room")) and is_live(driver),
        CONNECT_TIMEOUT), "the two cards did not both say connected on a live page")
    wait_until(lambda: control(driver, "Bar", "button.mute").is_enabled())

    # Stable hooks: a card per room, and every control in it names its key.
    keys = driver.execute_script("""
        const card = arguments[0];
        const bare = [...card.querySelectorAll('button, select, input')]
            .filter((c) => !c.dataset.key).length;
        return [bare, [...new Set([...card.querySelectorAll('[data-key]')]
            .map((c) => c.dataset.key))].sort()];""", card(driver, "Bar"))
    step("cards and controls carry data-room, data-key", keys[0] == 0 and keys[1] == sorted(
        ["MUTE", "KEY", "INPUTSELECT", "START0", "START1", "START2", "MUSICMODE", "MICMODE",
         "EFFMODE"]), f"{keys[0]} controls without data-key; keys {keys[1]}")

    # Mute says so in words, on the card, in its accessible name and in the overview.
    mute = control(driver, "Side Room", "button.mute")
    mute.click()
    step("Mute reaches its room", wait_until(lambda: mute_frame(True) in side.frames()),
         "the simulator got no mute frame")
    step("a muted room reads Muted", wait_until(
        lambda: mute.text == "Muted" and mute.get_attribute("aria-pressed") == "true"
        and "Muted" in mute.accessible_name),
        f"the button reads {mute.text!r}, named {mute.accessible_name!r}")
    glance = driver.find_element(By.CSS_SELECTOR, f'nav a[href="#{card(driver, "Side Room").get_attribute("id")}"]')
    step("the overview says muted", wait_until(lambda: "muted" in glance.text),
         f"the overview reads {glance.text!r}")
    step("muting is announced", wait_until(lambda: driver.find_element(
        By.ID, "announcer").get_attribute("textContent") == "Side Room muted"),
        "the announcer did not say so")
    step("other room untouched", mute_frame(True) not in bar.frames(),
         "Bar received the mute frame")
    mute.click()
    step("unmuting shows Unmuting…", wait_until(lambda: mute.text == "Unmuting…"),
         f"the button read {mute.text!r} during the pause")
    step("then it reads Mute", wait_until(
        lambda: mute.text == "Mute" and mute_frame(False) in side.frames()),
        f"the button reads {mute.text!r}")

    # An API change shows; it is a value, not news: nothing is announced.
    said = driver.find_element(By.ID, "announcer").get_attribute("textContent")
    status, _ = server.api("POST", "/api/rooms/Bar/settings", {"START1": 61, "KEY": 7})
    key = control(driver, "Bar", 'select[data-key="KEY"]')
    step("API change shows on page", status == 200 and wait_until(
        lambda: shown_level(driver, "Bar", "START1") == "61"
        and key.get_attribute("value") == "7"), f"status {status}")
    step("values are not announced",
         driver.find_element(By.ID, "announcer").get_attribute("textContent") == said
         and driver.execute_script("""
            const live = document.querySelectorAll(
                '[aria-live]:not([aria-live="off"]), [role=status], [role=log], output:not([aria-live="off"])');
            return [...live].every((region) =>
                !region.matches('output') && !region.querySelector('[data-key], output'));"""),
         "a live region holds the values")

    # Touch: a tap on a level's track is no change; the first frame after it is the plus's.
    mic = control(driver, "Bar", 'input[data-key="START1"]')
    scroll_into_middle(driver, mic)
    before = len(bar.frames())
    tap(driver, mic, dx=0.45)
    tap(driver, control(driver, "Bar", '.level[data-level="START1"] .step[data-step="1"]'))
    step("a tap on a level's track changes nothing", wait_until(
        lambda: level_frame(1, 62) in bar.frames()[before:])
        and [f for f in bar.frames()[before:] if f.startswith("CD,02,06,")] == [
            level_frame(1, 62)], f"frames {bar.frames()[before:]}")
    step("a tap on plus is one step", wait_until(
        lambda: shown_level(driver, "Bar", "START1") == "62"),
        f"the page shows {shown_level(driver, 'Bar', 'START1')}")

    # A scroll that begins on a level (its knob, then its minus) scrolls and changes nothing.
    music = control(driver, "Bar", 'input[data-key="START0"]')
    scroll_into_middle(driver, music)
    start_level = int(shown_level(driver, "Bar", "START0"))
    before = len(bar.frames())
    moved = True
    for element, dx in ((music, (start_level / 80) - 0.5),
                        (control(driver, "Bar", '.level[data-level="START0"] .step[data-step="-1"]'), 0)):
        y0 = driver.execute_script("return window.scrollY")
        swipe_up(driver, *centre(driver, element, dx))
        moved = moved and driver.execute_script("return window.scrollY") > y0
        scroll_into_middle(driver, music)
        advance(driver, 2000)  # a hold that the scroll left running would step now
    minus = control(driver, "Bar", '.level[data-level="START0"] .step[data-step="-1"]')
    tap(driver, minus)
    step("a scroll on a level scrolls the page", moved, "the page did not scroll")
    step("a scroll on a level changes nothing", wait_until(
        lambda: level_frame(0, start_level - 1) in bar.frames()[before:])
        and [f for f in bar.frames()[before:] if f.startswith("CD,02,06,")] == [
            level_frame(0, start_level - 1)], f"frames {bar.frames()[before:]}")

    # The knob itself follows a sideways drag.
    wait_until(lambda: shown_level(driver, "Bar", "START0") == str(start_level - 1))
    x, y = centre(driver, music, ((start_level - 1) / 80) - 0.5)
    touch(driver, "touchStart", [(x, y)])
    for i in range(1, 7):
        touch(driver, "touchMove", [(x + 10 * i, y)])
    touch(driver, "touchEnd", [])
    step("a sideways drag of the knob moves it", wait_until(
        lambda: int(shown_level(driver, "Bar", "START0")) > start_level
        and level_frame(0, int(shown_level(driver, "Bar", "START0"))) in bar.frames()),
        f"the page shows {shown_level(driver, 'Bar', 'START0')}")

    # Holding plus repeats, every REPEAT_MS after HOLD_MS, and stops when let go.
    eff = int(shown_level(driver, "Bar", "START2"))
    plus = control(driver, "Bar", '.level[data-level="START2"] .step[data-step="1"]')
    scroll_into_middle(driver, plus)
    x, y = centre(driver, plus)
    touch(driver, "touchStart", [(x, y)])
    advance(driver, HOLD_MS + 4 * REPEAT_MS)
    touch(driver, "touchEnd", [])
    advance(driver, 2000)
    step("holding plus repeats until let go", wait_until(
        lambda: shown_level(driver, "Bar", "START2") == str(eff + 5)
        and level_frame(2, eff + 5) in bar.frames())
        and level_frame(2, eff + 6) not in bar.frames(),
        f"from {eff} the page shows {shown_level(driver, 'Bar', 'START2')}")

    # Keyboard: six Left presses are six steps, and the focus stays where it was.
    as_laptop(driver)
    music = control(driver, "Bar", 'input[data-key="START0"]')
    start_level = int(shown_level(driver, "Bar", "START0"))
    driver.execute_script("arguments[0].focus()", music)
    press(driver, Keys.ARROW_LEFT, 6)
    step("six Left presses are six steps", wait_until(
        lambda: shown_level(driver, "Bar", "START0") == str(start_level - 6)
        and level_frame(0, start_level - 6) in bar.frames()),
        f"from {start_level} it ended at {shown_level(driver, 'Bar', 'START0')}")
    step("the level keeps the focus", driver.switch_to.active_element == music,
         "the focus left the level")
    key = control(driver, "Bar", 'select[data-key="KEY"]')
    driver.execute_script("arguments[0].focus()", key)
    press(driver, Keys.ARROW_DOWN, 3)
    step("three Down presses on Key are three steps", wait_until(
        lambda: key.get_attribute("value") == "10" and key_frame(10) in bar.frames()),
        f"Key ended at {key.get_attribute('value')}")
    step("Key keeps the focus", driver.switch_to.active_element == key,
         "the focus left Key")

    # Every room a region, every control named by its room and what it is.
    nodes = ax_nodes(driver)
    wanted = [("region", "Bar"), ("region", "Side Room"), ("slider", "Bar, MUSIC start level"),
              ("slider", "Side Room, MIC start level"), ("combobox", "Bar, MUSIC mode"),
              ("combobox", "Bar, key"), ("button", "Bar, Mute"),
              ("button", "Bar, MUSIC start level up one step")]
    missing = [w for w in wanted if w not in nodes]
    controls = [n for n in nodes if n[0] in ("button", "slider", "combobox")]
    repeated = sorted({n for n in controls if controls.count(n) > 1})
    step("rooms and controls have their names", not missing and not repeated,
         f"missing {missing}, named twice {repeated[:4]}")

    # Outlines against the card, in the dark theme and in the light one.
    scheme(driver, "dark")
    dark = outline_contrasts(driver, "Bar")
    scheme(driver, "light")
    light = outline_contrasts(driver, "Bar")
    card_light = colour(driver.execute_script(
        "return getComputedStyle(arguments[0]).backgroundColor", card(driver, "Bar")))
    step("control outlines reach 3:1", dark[0] >= 3 and light[0] >= 3,
         f"dark {dark[0]:.2f} ({dark[1]}), light {light[0]:.2f} ({light[1]})")
    step("a light theme follows the system", min(card_light) > 200, f"card {card_light}")
    driver.save_screenshot(os.path.join(art, "serve-laptop-light.png"))
    scheme(driver, "dark")

    # The overview: before the rooms, a link to each card with its state.
    glances = driver.execute_script("""
        const nav = document.querySelector('nav');
        const main = document.querySelector('main');
        return [nav.compareDocumentPosition(main) & Node.DOCUMENT_POSITION_FOLLOWING,
                [...nav.querySelectorAll('a')].map((a) =>
                    [document.querySelector(a.getAttribute('href')).dataset.room, a.textContent])];""")
    step("an overview links every room with its state", glances[0] and [
        (room, "connected" in text) for room, text in glances[1]] == [
        ("Bar", True), ("Side Room", True)], f"{glances}")

    # Who changed what.
    status, log = server.json("GET", "/api/activity")
    entries = log.get("entries", [])
    first = entries[0] if entries else {}
    step("the activity lists every change", status == 200 and [
        (e["room"], e["key"], e["from"], e["to"]) for e in entries[:2]] == [
        ("Side Room", "MUTE", 0, 1), ("Side Room", "MUTE", 1, 0)]
        and first.get("by") == "127.0.0.1"
        and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z", first.get("time", "")),
        f"{entries[:2]}")
    activity_file = os.path.join(run.work, "harbour.venue.activity.jsonl")
    with open(activity_file) as f:
        lines = [json.loads(line) for line in f]
    step("the activity file holds the same", lines == entries, f"{len(lines)} lines")
    step("the page shows the latest changes", wait_until(lambda: "Bar: Key" in driver.find_element(
        By.ID, "activity-list").text), "no Key change in the page's list")

    # The server goes: a banner that stays on screen, every control off, values marked.
    as_phone(driver)
    server.stop()
    side.command("set 6 0 1 33")  # the target's MIC start level changes meanwhile
    driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
    step("a lost server shows a banner on screen", wait_until(lambda: driver.execute_script("""
        const b = document.getElementById('banner').getBoundingClientRect();
        return !document.getElementById('banner').hidden && b.top >= 0 && b.height > 0
            && b.bottom <= innerHeight;""")), "no banner in view")
    step("while not live every control is off", wait_until(lambda: driver.execute_script(
        "return [...document.querySelectorAll('[data-key]')].every((c) => c.disabled)")),
        "a control stayed usable")
    step("last-known values are marked", all(
        card(driver, room).find_element(By.CSS_SELECTOR, ".stale").is_displayed()
        for room in ("Bar", "Side Room")), "a card does not say its values are old")
    driver.save_screenshot(os.path.join(art, "serve-phone-not-live.png"))
    tries = []
    for _ in range(6):
        opened = driver.execute_script("return window.__sockets")
        advance(driver, 2000)
        wait_until(lambda: driver.execute_script("return window.__sockets") > opened, 2)
        tries.append(driver.execute_script("return window.__sockets") - opened)
    step("it tries again at least every 2 s", all(t >= 1 for t in tries), f"tries {tries}")

    server.start()
    advance(driver, 2000)
    step("live within 2 s of the server's return", wait_until(lambda: is_live(driver)),
         "still not live after 2 s of page time")
    step("the rooms are fetched afresh", wait_until(
        lambda: shown_level(driver, "Side Room", "START1") == "33", CONNECT_TIMEOUT),
        f"Side Room shows {shown_level(driver, 'Side Room', 'START1')}")
    wait_until(lambda: rooms_connected(driver, ("Bar", "Side Room")), CONNECT_TIMEOUT)

    for how, script in (("the network returns", "window.dispatchEvent(new Event('online'))"),
                        ("the tab is shown again",
                         "document.dispatchEvent(new Event('visibilitychange'))")):
        server.stop()
        wait_until(lambda: not is_live(driver))
        advance(driver, RETRY_MS)  # one try while it is away
        server.start()
        driver.execute_script(script)
        step(f"live at once when {how}", wait_until(lambda: is_live(driver)),
             "it waited for its next try")

    # A change that cannot reach the server says so in staff's words, and the page goes off.
    wait_until(lambda: rooms_connected(driver, ("Bar", "Side Room")), CONNECT_TIMEOUT)
    wait_until(lambda: control(driver, "Bar", "button.mute").is_enabled())
    before = len(bar.frames())
    driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/settings"]})
    control(driver, "Bar", "button.mute").click()
    note = control(driver, "Bar", '.note[data-for="MUTE"]')
    step("no answer is worded for staff", wait_until(
        lambda: note.text == "The server did not answer; nothing was changed."),
        f"the note reads {note.text!r}")
    step("and the page is not live", wait_until(lambda: not is_live(driver)), "it stayed live")
    driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
    advance(driver, RETRY_MS)
    step("nothing was changed", wait_until(lambda: is_live(driver))
         and mute_frame(True) not in bar.frames()[before:], "Bar got a frame")

    # A venue apply through the server: the room is busy meanwhile, and what it changed is in
    # the activity as the venue command's.
    wait_until(lambda: rooms_connected(driver, ("Bar", "Side Room")), CONNECT_TIMEOUT)
    _, baseline_cell = server.json("GET", "/api/rooms/Bar")
    cell = baseline_cell["settings"]["Mic2.8"]
    server.api("POST", "/api/rooms/Bar/settings", {"Mic2.8": 1 if cell != 1 else 2})
    apply = subprocess.Popen([run.cli, "venue", "apply", venue, "--room", "Bar"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    busy = control(driver, "Bar", ".busy")
    step("a room under a venue command is busy", wait_until(
        lambda: busy.text == "busy: apply" and not control(
            driver, "Bar", "button.mute").is_enabled(), CONNECT_TIMEOUT),
        f"the card says {busy.text!r}")
    output = apply.communicate(timeout=120)[0]
    step("venue apply's changes are in the activity", apply.returncode == 0 and wait_until(
        lambda: "by venue apply" in driver.find_element(By.ID, "activity-list").text,
        CONNECT_TIMEOUT), f"exit {apply.returncode}: {output[-300:]}")

    # The whole page in pictures: phone (its full height) and laptop.
    wait_until(lambda: rooms_connected(driver, ("Bar", "Side Room")), CONNECT_TIMEOUT)
    server.api("POST", "/api/rooms/Side%20Room/settings", {"MUTE": 1})
    wait_until(lambda: "muted" in glance.text)
    driver.execute_script("window.scrollTo(0, 0)")
    phone = dict(PHONE, height=driver.execute_script("return document.documentElement.scrollHeight"))
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", phone)
    time.sleep(0.3)  # the last paint
    step("page fits the phone's width", driver.execute_script(
        "return document.documentElement.scrollWidth") <= PHONE["width"], "it scrolls sideways")
    small = driver.execute_script("""
        return [...document.querySelectorAll('button, select, nav a')]
            .filter((c) => c.getClientRects().length && c.getBoundingClientRect().height < 44)
            .map((c) => c.dataset.key || c.textContent).slice(0, 5);""")
    step("every control is at least 44 px high", not small, f"{small}")
    shot = os.path.join(art, "serve-phone.png")
    driver.save_screenshot(shot)
    if screenshot_to:
        shutil.copyfile(shot, screenshot_to)
    as_laptop(driver)
    time.sleep(0.3)
    driver.save_screenshot(os.path.join(art, "serve-laptop.png"))

    # The manifest and its icons.
    status, manifest = server.json("GET", "/manifest.webmanifest")
    icons = []
    for icon in manifest.get("icons", []):
        icon_status, data = server.api("GET", icon["src"])
        size = png_size(data) if icon["type"] == "image/png" else (data[:4] == b"<svg")
        icons.append((icon["sizes"], icon_status, size))
    linked = driver.execute_cdp_cmd("Page.getAppManifest", {})
    step("the manifest makes an installable app", status == 200
         and manifest.get("display") == "standalone" and manifest.get("name")
         and manifest.get("short_name") and manifest.get("theme_color")
         and all(s == 200 for _, s, _ in icons)
         and ("192x192", 200, (192, 192)) in icons and ("512x512", 200, (512, 512)) in icons
         and linked.get("url", "").endswith("/manifest.webmanifest") and not linked.get("errors"),
         f"status {status}, icons {icons}, linked {linked.get('url')} {linked.get('errors')}")
    server.stop()
    run.quit(driver)

    # Staff and viewer tokens, over TLS: the page asks, says who is signed in, and signs out.
    tokens = run.write("tokens", f"Anna:staff:{STAFF_TOKEN}\nDoor:viewer:{VIEWER_TOKEN}\n")
    key_pem, cert_pem = os.path.join(run.work, "key.pem"), os.path.join(run.work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-keyout", key_pem, "-out", cert_pem], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    activity_file = os.path.join(run.work, "named.jsonl")
    server = Server(run, venue, "--token-file", tokens, "--activity", activity_file,
                    "--tls-cert", cert_pem, "--tls-key", key_pem, scheme="https")
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{server.port}/", timeout=5)
        plain = "a page"
    except (urllib.error.URLError, ConnectionError, OSError) as error:
        plain = f"no page ({type(error).__name__})"
    step("with TLS, plain HTTP gets no page", plain.startswith("no page"), plain)

    driver = run.driver(insecure_certs=True)
    as_phone(driver)
    driver.get(server.url())
    form = driver.find_element(By.ID, "token-form")
    step("the page asks for a token", wait_until(form.is_displayed), "no token form")

    def sign_in(token):
        field = driver.find_element(By.ID, "token")
        field.clear()
        field.send_keys(token)
        field.send_keys(Keys.ENTER)

    sign_in(VIEWER_TOKEN)
    step("a viewer is live at once over TLS", wait_until(
        lambda: is_live(driver) and rooms_connected(driver, ("Bar", "Side Room")),
        CONNECT_TIMEOUT), "not live after the token")
    who = driver.find_element(By.ID, "signed-in")
    step("it says who is signed in", wait_until(
        lambda: who.text == "Signed in as Door (viewer)"), f"it says {who.text!r}")
    step("a viewer's controls are off", driver.execute_script(
        "return [...document.querySelectorAll('[data-key]')].every((c) => c.disabled)"),
        "a control is usable")
    before = len(side.frames())
    status, refusal = server.json("POST", "/api/rooms/Side%20Room/settings", {"START0": 12},
                                  token=VIEWER_TOKEN)
    status_staff, _ = server.json("POST", "/api/rooms/Side%20Room/settings", {"START0": 13},
                                  token=STAFF_TOKEN)
    step("a viewer's change gets 403 and sends nothing", status == 403 and status_staff == 200
         and [f for f in side.frames()[before:] if f.startswith("CD,02,06,")] == [
             level_frame(0, 13)], f"{status} {refusal} then {status_staff}")

    driver.find_element(By.ID, "sign-out").click()
    step("sign-out asks for a token again", wait_until(
        lambda: form.is_displayed() and not driver.find_elements(By.CSS_SELECTOR, "section.card")),
        "the rooms stayed")
    sign_in(STAFF_TOKEN)
    wait_until(lambda: is_live(driver) and control(driver, "Bar", "button.mute").is_enabled(),
               CONNECT_TIMEOUT)
    before = len(bar.frames())
    control(driver, "Bar", "button.mute").click()
    step("staff change over TLS", wait_until(lambda: mute_frame(True) in bar.frames()[before:]),
         "no mute frame")
    step("the activity names the token's name", wait_until(
        lambda: "by Anna" in driver.find_element(By.ID, "activity-list").text),
        "no change by Anna on the page")
    with open(activity_file) as f:
        text = f.read()
    step("the activity holds no token", "Anna" in text and "Door" not in text
         and STAFF_TOKEN not in text and VIEWER_TOKEN not in text, text[:200])
    # The venue commands of this machine still reach a server that speaks only TLS.
    server.api("POST", "/api/rooms/Side%20Room/settings", {"Mic2.8": 2}, token=STAFF_TOKEN)
    apply = subprocess.run([run.cli, "venue", "apply", venue, "--room", "Side Room"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=120)
    step("venue apply through a TLS server", apply.returncode == 0 and wait_until(
        lambda: "Side Room: Mic2.8 2 →" in driver.find_element(By.ID, "activity-list").text
        and "by venue apply" in driver.find_element(By.ID, "activity-list").text,
        CONNECT_TIMEOUT), f"exit {apply.returncode}: {apply.stdout[-300:]}")
    driver.save_screenshot(os.path.join(art, "serve-phone-signed-in.png"))
    server.stop()
    run.quit(driver)

    # Twelve rooms at a phone's width: the overview on top, ten of them without a target.
    server = Server(run, run.venue("twelve.venue", [bar, side], extra_rooms=10))
    driver = run.driver()
    as_phone(driver)
    driver.get(server.url())
    wait_until(lambda: rooms_connected(driver, ("Bar", "Side Room")), CONNECT_TIMEOUT)
    step("twelve rooms in the overview", len(driver.find_elements(By.CSS_SELECTOR, "nav a")) == 12,
         "not twelve links")
    # A room whose target goes silent is lost: in the overview, and said aloud.
    side.command("silent")
    glance = driver.find_element(By.CSS_SELECTOR, f'nav a[href="#{card(driver, "Side Room").get_attribute("id")}"]')
    announcer = driver.find_element(By.ID, "announcer")
    step("a lost room shows in the overview", wait_until(
        lambda: "lost" in glance.text, CONNECT_TIMEOUT), f"it reads {glance.text!r}")
    step("a lost room is announced", announcer.get_attribute("textContent").startswith(
        "Side Room is lost"), f"it said {announcer.get_attribute('textContent')!r}")
    never = driver.find_element(By.CSS_SELECTOR, f'nav a[href="#{card(driver, "Room 3").get_attribute("id")}"]')
    step("a room never reached is not connected", "not connected" in never.text, never.text)
    side.command("talk")
    step("and back, it is announced", wait_until(
        lambda: announcer.get_attribute("textContent") == "Side Room is connected again",
        CONNECT_TIMEOUT), f"it said {announcer.get_attribute('textContent')!r}")
    driver.save_screenshot(os.path.join(art, "serve-phone-twelve.png"))
except Exception:
    traceback.print_exc()
    step("the run went to its end", False, "an exception (above)")
finally:
    run.stop()
    shutil.rmtree(run.work, ignore_errors=True)

print(f"artefacts: {art}")
print(f"acceptance-serve: {passes} passed, {failures} failed")
sys.exit(1 if failures else 0)
