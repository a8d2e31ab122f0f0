#!/usr/bin/env python3
"""The page in a real browser: headless Chromium opens the page of a running real-time demo;
its DOM shows the ports' states in words and the timeline's OnMenu. Saves a screenshot.
Exits 77 (skipped) when Chromium is not installed."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

demo, screenshot = sys.argv[1], sys.argv[2]
browser = shutil.which("chromium") or shutil.which("chromium-browser")
if not browser:
    print("SKIP: no chromium on this machine (Debian's package 'chromium')")
    sys.exit(77)

proc = subprocess.Popen([demo, "--real-time", "--monitor", "127.0.0.1:0", "--hold", "30"],
                        stdout=subprocess.PIPE, text=True)
profile = tempfile.mkdtemp(prefix="tellan-chromium-")


def chromium(*args):
    cmd = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
           f"--user-data-dir={profile}", "--hide-scrollbars", *args]
    if os.geteuid() != 0:
        cmd.remove("--no-sandbox")
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60)


try:
    url, lines, deadline = None, [], time.monotonic() + 120
    for line in proc.stdout:
        lines.append(line)
        m = re.search(r"the ports' page is at (http://\S+)", line)
        if m:
            url = m.group(1)
        # Once the caller has chosen, the menu is in the timeline and port 1 is busy.
        if "OnRecordStart" in line or time.monotonic() > deadline:
            break
    assert url, "no URL printed:\n" + "".join(lines)
    dom = chromium("--dump-dom", url).stdout
    words = re.findall(r'<div class="words">([^<]*)</div>', dom)
    failures = []
    if "OnMenu" not in dom:
        failures.append("the timeline has no OnMenu")
    # Where the demo stands by the time the browser loads is a matter of the machine's speed;
    # each of its 8 ports shows some state in words, port 1 (which answers) not a bare idle.
    known = ("idle", "ringing", "off hook", "playing", "recording", "waiting for digits",
             "call: ", "menu: ", "prompt: ")
    if (len(words) != 8 or not all(w.startswith(known) for w in words)
            or words[0] == "idle"):
        failures.append(f"the ports' states in words: {words}")
    shot = chromium("--window-size=1280,860", f"--screenshot={screenshot}", url)
    if not os.path.exists(screenshot):
        failures.append("no screenshot: " + shot.stderr[-500:])
    if failures:
        print("\n".join(failures))
        print(dom[:3000])
        sys.exit(1)
    print(f"ports: {words}; screenshot {screenshot}")
finally:
    proc.terminate()
    proc.wait(timeout=30)
    shutil.rmtree(profile, ignore_errors=True)
