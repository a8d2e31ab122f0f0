#!/usr/bin/env python3
"""The demo's /metrics, read while it holds after its timeline, parsed by Prometheus' own text
parser: every counter equals what the demo's timeline printed."""
import collections
import re
import subprocess
import sys
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

demo = sys.argv[1]
proc = subprocess.Popen([demo, "--monitor", "127.0.0.1:0", "--hold", "10"],
                        stdout=subprocess.PIPE, text=True)
url, lines = None, []
try:
    for line in proc.stdout:
        lines.append(line)
        m = re.search(r"the ports' page is at (http://\S+)", line)
        if m:
            url = m.group(1)
        if "the page stays up" in line:
            break
    assert url, "no URL printed:\n" + "".join(lines)
    text = urllib.request.urlopen(url + "metrics", timeout=10).read().decode()
    status = urllib.request.urlopen(url + "status.json", timeout=10).read().decode()
finally:
    proc.terminate()
    proc.wait(timeout=30)

samples = {}
for family in text_string_to_metric_families(text):
    for s in family.samples:
        samples[(s.name, tuple(sorted(s.labels.items())))] = s.value

printed = collections.Counter()
results = collections.Counter()
for line in lines:
    m = re.match(r"\s*[\d.]+ s  port \d+  (On\w+)(?:  (.*))?$", line.rstrip("\n"))
    if m:
        printed[m.group(1)] += 1
        if m.group(1) == "OnAfterMakeCall":
            results[m.group(2)] += 1

assert printed["OnMenu"] >= 1 and printed["OnPlayStart"] >= 1, printed
failures = []
for event, count in printed.items():
    got = samples.get(("tellan_events_total", (("event", event),)))
    if got != count:
        failures.append(f"{event}: metrics {got}, timeline {count}")
for name, event in (("tellan_plays_total", "OnPlayStart"),
                    ("tellan_recordings_total", "OnRecordStart"),
                    ("tellan_digits_total", "OnDigitDetected")):
    if samples.get((name, ())) != printed[event]:
        failures.append(f"{name}: {samples.get((name, ()))}, timeline {printed[event]}")
for result, count in results.items():
    got = samples.get(("tellan_calls_total", (("result", result),)))
    if got != count:
        failures.append(f"calls {result}: metrics {got}, timeline {count}")
ports = sum(v for (name, _), v in samples.items() if name == "tellan_ports")
if ports != 8:
    failures.append(f"tellan_ports sums to {ports}, not the demo's 8 ports")
if '"started":true' not in status:
    failures.append("status.json: library not started during the hold")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(printed)} kinds of event, {sum(printed.values())} events: metrics agree")
