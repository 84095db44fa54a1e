"""The staff page as staff use it: headless chromium as a phone (touch) against tonvara-cli serve
with two rooms on two simulators. Measures
 - a tap on Mute until the page shows the room muted, which it does only once the target has
   acknowledged the frame: the median of 20 taps (limit 100 ms; one exchange on the line is
   7.3 ms). From the touch's own time stamp to the change of the button's state, both read in
   the page;
 - the server stopped and started again: from the moment it listens until the page is live
   again (banner gone, rooms fetched afresh), the median and the worst of 5 (limit 2 s).
Prints the figures and, last, their ratios to the limits. Measures only; the exit status says
whether everything ran, never how fast.

    bench/page.py BUILD_DIR
"""
import os
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from serve_page import (Run, Server, Sim, as_phone, control, is_live,  # noqa: E402
                        rooms_connected, tap, wait_until)

TAPS = 20
RETURNS = 5
TAP_LIMIT_MS = 100.0
LIVE_LIMIT_S = 2.0

# Times, in the page, a tap's touchstart and the moment the button says the room is muted.
WATCH = r"""
const button = arguments[0];
window.__tap = {start: null, muted: null};
button.addEventListener('touchstart', (e) => { window.__tap.start = e.timeStamp; },
                        {capture: true, once: true});
new MutationObserver((changes, observer) => {
  if (button.getAttribute('aria-pressed') === 'true') {
    window.__tap.muted = performance.now();
    observer.disconnect();
  }
}).observe(button, {attributes: true, attributeFilter: ['aria-pressed']});
"""


def main():
    build = sys.argv[1]
    run = Run(build, tempfile.mkdtemp())
    try:
        sims = [Sim(run, "bar", "Bar"), Sim(run, "side", "Side Room")]
        server = Server(run, run.venue("bench.venue", sims))
        driver = run.driver(virtual_time=False)
        as_phone(driver)
        driver.get(server.url())
        rooms = [s.room for s in sims]
        if not wait_until(lambda: is_live(driver) and rooms_connected(driver, rooms), 60):
            print("page: the rooms did not connect", file=sys.stderr)
            return 1

        taps = []
        while len(taps) < TAPS:
            for room in rooms:
                button = control(driver, room, "button.mute")
                wait_until(lambda: button.is_enabled()
                           and button.get_attribute("aria-pressed") == "false")
                driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
                driver.execute_script(WATCH, button)
                tap(driver, button)
                if not wait_until(lambda: driver.execute_script("return window.__tap.muted")):
                    print(f"page: {room} did not show muted", file=sys.stderr)
                    return 1
                times = driver.execute_script("return window.__tap")
                taps.append(times["muted"] - times["start"])
            # Mute off waits 1.5 s on the line: both rooms at once.
            threads = [threading.Thread(target=server.api, args=(
                "POST", f"/api/rooms/{room.replace(' ', '%20')}/settings", {"MUTE": 0}))
                for room in rooms]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        tap_ms = statistics.median(taps)
        print(f"page: tap to acknowledged, median of {len(taps)}: {tap_ms:.1f} ms "
              f"(fastest {min(taps):.1f}, slowest {max(taps):.1f})")

        returns = []
        for _ in range(RETURNS):
            server.stop()
            if not wait_until(lambda: not is_live(driver)):
                print("page: it stayed live without its server", file=sys.stderr)
                return 1
            time.sleep(1.3)  # the page is somewhere between two of its tries
            back = server.start(poll=0.005)
            if not wait_until(lambda: is_live(driver), 10, poll=0.01):
                print("page: not live again", file=sys.stderr)
                return 1
            returns.append(time.time() - back)
            wait_until(lambda: rooms_connected(driver, rooms), 60)
        live_s = statistics.median(returns)
        print(f"page: server back to page live, median of {len(returns)}: {live_s:.2f} s "
              f"(worst {max(returns):.2f} s)")
        print(f"tap_ack_ratio={tap_ms / TAP_LIMIT_MS:.3f} "
              f"back_to_live_ratio={live_s / LIVE_LIMIT_S:.3f} "
              f"back_to_live_worst_ratio={max(returns) / LIVE_LIMIT_S:.3f}")
        return 0
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
