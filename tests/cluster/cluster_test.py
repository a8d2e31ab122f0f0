"""Calls through Kamailio's dispatcher to three IVR instances (scripts/cluster.sh), made by SIPp,
on 127.0.0.1 only. Three runs on one cluster:

  spread  300 short calls at 5 a second: every one answered, each instance takes its third
          within 20 %;
  kill    an instance killed (SIGKILL) midway: only the calls it had up fail, every call made
          after the kill is answered by the others, and none is sent to it once the proxy's
          health check has noticed;
  drain   (the killed instance started again) an instance told to stop (SIGTERM) midway: its
          calls end normally, new ones go elsewhere, it exits by itself; no call is dropped.

What happened to each call is read from the proxy's trace (deploy/kamailio/kamailio.cfg,
"tellan SECONDS WHAT ..."), which names the instance that answered it; SIPp's own count of
failed calls must agree. The figures are printed. Bounded: every SIPp run, every wait and the
cluster itself (TELLAN_CLUSTER_LIFETIME) end by themselves.

    cluster_test.py TELLANCTL     (exit 77: skipped, kamailio or sipp not installed)
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CLUSTER = os.path.join(ROOT, "scripts", "cluster.sh")
SCENARIO = os.path.join(HERE, "uac_short_call.xml")

INSTANCES = 3
# A call keeps its port for about 3.2 s: the ring before the answer (1 s), the second the caller
# stays, and the second the exchange takes to see the port back on hook. At 5 calls a second
# that is 16 ports of the 24 the three instances have; with one of them gone, 3 calls a second
# keep the other two (16 ports) out of their 503s.
SPREAD_RATE = 5
SPREAD_CALLS = 300
FAULT_RATE = 3
FAULT_CALLS = 60  # the kill and the drain runs: 20 s each
FAULT_AFTER = 6.0  # seconds into those runs
DRAIN_LIMIT = 20
# Apart from the SIP tests' ports (21000 and up) and from other runs of this test.
PORT = 15000 + (os.getpid() % 10) * 500
SIPP_PORT = PORT + 450
SIPP_MEDIA = PORT + 460

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    if not ok:
        failures.append(what)


def instance_port(i):
    return PORT + 10 * i


class Cluster:
    def __init__(self, folder, tellanctl):
        self.folder = folder
        self.env = dict(os.environ, TELLAN_CLUSTER_DIR=folder, TELLANCTL=tellanctl,
                        TELLAN_DRAIN_LIMIT=str(DRAIN_LIMIT), TELLAN_CLUSTER_LIFETIME="420")

    def run(self, *args, limit=120):
        done = subprocess.run(["bash", CLUSTER, *args], env=self.env, capture_output=True,
                              text=True, timeout=limit)
        sys.stdout.write(done.stdout)
        sys.stdout.write(done.stderr)
        if done.returncode != 0:
            raise RuntimeError("cluster.sh %s failed (%d)" % (" ".join(args), done.returncode))

    def pid(self, i):
        with open(os.path.join(self.folder, "instance-%d" % i, "pid")) as f:
            return int(f.read())

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def alive(pid):
    """The process runs (one that has ended but is not reaped yet counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class Trace:
    """The proxy's decisions, per call and per instance, from its log."""

    LINE = re.compile(r"tellan (\d+\.\d+) (\S+) ?(.*)$")

    def __init__(self, text):
        self.events = []
        for line in text.splitlines():
            m = self.LINE.search(line)
            if m:
                self.events.append((float(m.group(1)), m.group(2), m.group(3).split()))

    def calls(self, sipp_pid):
        """Call-ID -> what happened to it, for the calls of one SIPp run (its pid in the id)."""
        calls = collections.defaultdict(lambda: {"invites": [], "answered": None, "closed": None,
                                                 "failed": None})
        mine = re.compile(r"^\d+-%d@" % sipp_pid)
        for t, what, words in self.events:
            if not words or not mine.match(words[0]):
                continue
            call = calls[words[0]]
            if what == "invite":
                call["invites"].append((t, words[2]))
            elif what == "answered":
                call["answered"] = (t, words[2])
            elif what == "closed":
                call["closed"] = t
            elif what in ("dialog-failed", "unanswered"):
                call["failed"] = (t, what, " ".join(words[1:]))
        return calls

    def first(self, what, target, after):
        """When instance `target` (its port) first went `what` ("down", "up") after `after`."""
        times = [t for t, w, words in self.events if w == what and t >= after and
                 any(word.endswith(":%d" % target) for word in words)]
        return min(times) if times else None


def most_at_once(calls):
    """The most calls that were up at the same time (from the first INVITE to the BYE's 200)."""
    edges = []
    for c in calls.values():
        if c["invites"]:
            edges.append((c["invites"][0][0], 1))
            end = c["closed"] or (c["failed"][0] if c["failed"] else c["invites"][-1][0])
            edges.append((end, -1))
    most = up = 0
    for _, step in sorted(edges):
        up += step
        most = max(most, up)
    return most


def ok_call(call):
    return call["answered"] is not None and call["closed"] is not None and not call["failed"]


def sipp(calls, rate, folder, name):
    """Starts SIPp: `calls` calls at `rate` a second to the group through the proxy."""
    stats = os.path.join(folder, name + "-stats.csv")
    command = ["sipp", "-sf", SCENARIO, "-s", "100", "127.0.0.1:%d" % PORT, "-i", "127.0.0.1",
               "-mi", "127.0.0.1", "-p", str(SIPP_PORT), "-mp", str(SIPP_MEDIA),
               "-m", str(calls), "-r", str(rate), "-rp", "1000", "-l", "60",
               "-timeout", str(calls // rate + 60), "-timeout_error", "-nostdin",
               "-trace_stat", "-stf", stats, "-fd", "1",
               "-trace_err", "-error_file", os.path.join(folder, name + "-errors.log")]
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, stats


def sipp_counts(stats):
    """(successful, failed) calls from SIPp's last statistics line."""
    with open(stats) as f:
        rows = [line.rstrip("\n").split(";") for line in f if line.strip()]
    head, last = rows[0], rows[-1]
    return (int(last[head.index("SuccessfulCall(C)")]), int(last[head.index("FailedCall(C)")]))


def finish(process, calls, rate):
    try:
        return process.wait(timeout=calls // rate + 90)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return -1


def answered_by(calls):
    spread = collections.Counter()
    for call in calls.values():
        if call["answered"]:
            spread[int(call["answered"][1].rsplit(":", 1)[1])] += 1
    return spread


def spread_run(cluster, folder):
    print("\n== spread: %d calls at %d a second over %d instances" %
          (SPREAD_CALLS, SPREAD_RATE, INSTANCES), flush=True)
    started = time.time()
    process, stats = sipp(SPREAD_CALLS, SPREAD_RATE, folder, "spread")
    status = finish(process, SPREAD_CALLS, SPREAD_RATE)
    took = time.time() - started
    calls = Trace(cluster.log("kamailio.log")).calls(process.pid)
    good, bad = sipp_counts(stats)
    spread = answered_by(calls)
    print("figures: %d calls in %.1f s; SIPp: %d successful, %d failed; answered by instance: %s"
          % (len(calls), took, good, bad,
             ", ".join("%d: %d" % (i, spread[instance_port(i)])
                       for i in range(1, INSTANCES + 1))))
    failovers = sum(len(c["invites"]) - 1 for c in calls.values())
    print("figures: at most %d calls up at once; %d failover(s) (an instance with no free port "
          "answered 503)" % (most_at_once(calls), failovers))
    check(status == 0 and good == SPREAD_CALLS and bad == 0, "SIPp: every call succeeded")
    check(len(calls) == SPREAD_CALLS and all(ok_call(c) for c in calls.values()),
          "the proxy saw every call answered and closed")
    share = SPREAD_CALLS / INSTANCES
    check(all(abs(spread[instance_port(i)] - share) <= 0.2 * share
              for i in range(1, INSTANCES + 1)),
          "each instance answered its share within 20 %% (%d to %d)" %
          (int(share * 0.8), int(share * 1.2)))


def kill_run(cluster, folder):
    victim = INSTANCES
    port = instance_port(victim)
    print("\n== kill: %d calls at %d a second; instance %d killed after %.0f s" %
          (FAULT_CALLS, FAULT_RATE, victim, FAULT_AFTER), flush=True)
    process, stats = sipp(FAULT_CALLS, FAULT_RATE, folder, "kill")
    time.sleep(FAULT_AFTER)
    killed_at = time.time()
    os.kill(cluster.pid(victim), signal.SIGKILL)
    status = finish(process, FAULT_CALLS, FAULT_RATE)
    trace = Trace(cluster.log("kamailio.log"))
    calls = trace.calls(process.pid)
    good, bad = sipp_counts(stats)
    noticed = trace.first("down", port, killed_at)
    # Up on the victim when it died: answered there, not yet closed.
    in_flight = {cid for cid, c in calls.items()
                 if c["answered"] and c["answered"][1].endswith(":%d" % port)
                 and c["answered"][0] < killed_at and not (c["closed"] and c["closed"] < killed_at)}
    failed = {cid for cid, c in calls.items() if not ok_call(c)}
    later = [c for c in calls.values() if c["invites"] and c["invites"][0][0] > killed_at]
    # Ringing on the victim when it died: sent elsewhere once it did not answer.
    rescued = [c for c in calls.values()
               if len(c["invites"]) > 1 and c["invites"][0][1].endswith(":%d" % port)
               and c["invites"][0][0] < killed_at and ok_call(c)]
    after_notice = [cid for cid, c in calls.items() for t, uri in c["invites"]
                    if noticed is not None and t > noticed and uri.endswith(":%d" % port)]
    sent_before_notice = [cid for cid, c in calls.items() for t, uri in c["invites"]
                          if killed_at < t and (noticed is None or t <= noticed)
                          and uri.endswith(":%d" % port)]
    print("figures: %d calls, at most %d up at once; SIPp: %d successful, %d failed; %d up on "
          "instance %d at the kill, %d failed in all" % (len(calls), most_at_once(calls), good, bad,
                                                         len(in_flight), victim, len(failed)))
    if noticed is not None:
        print("figures: the health check noticed %.2f s after the kill; %d INVITE(s) sent to the "
              "dead instance meanwhile (each failed over after its time-out), %d ringing there "
              "rescued" % (noticed - killed_at, len(sent_before_notice), len(rescued)))
    check(noticed is not None, "the proxy marked the dead instance down")
    check(failed <= in_flight, "only calls that were up on the dead instance failed")
    check(bad == len(failed), "SIPp counts the same failed calls (%d)" % bad)
    check(len(later) > 0 and all(ok_call(c) for c in later),
          "every call made after the kill (%d) was answered by the others" % len(later))
    check(not after_notice, "no INVITE reached the dead instance once the proxy noticed")
    check(status in (0, 1), "SIPp ended by itself")


def drain_run(cluster, folder):
    victim = 2
    port = instance_port(victim)
    print("\n== drain: %d calls at %d a second; instance %d told to stop (SIGTERM) after %.0f s" %
          (FAULT_CALLS, FAULT_RATE, victim, FAULT_AFTER), flush=True)
    pid = cluster.pid(victim)
    process, stats = sipp(FAULT_CALLS, FAULT_RATE, folder, "drain")
    time.sleep(FAULT_AFTER)
    told_at = time.time()
    os.kill(pid, signal.SIGTERM)
    gone_at = None
    while time.time() < told_at + DRAIN_LIMIT + 15:
        if not alive(pid):
            gone_at = time.time()
            break
        time.sleep(0.1)
    status = finish(process, FAULT_CALLS, FAULT_RATE)
    trace = Trace(cluster.log("kamailio.log"))
    calls = trace.calls(process.pid)
    good, bad = sipp_counts(stats)
    on_victim = [c for c in calls.values()
                 if c["answered"] and c["answered"][1].endswith(":%d" % port)]
    # In progress there at the SIGTERM (ringing or answered), ended normally after it.
    finished = [c for c in on_victim
                if c["invites"][-1][0] < told_at and c["closed"] and c["closed"] > told_at]
    # Answered there, though sent there after the SIGTERM (it should have refused it with 503).
    taken_after = [c for c in on_victim if c["invites"][-1][0] > told_at]
    refused = sum(1 for c in calls.values() for t, uri in c["invites"][:-1]
                  if t > told_at and uri.endswith(":%d" % port))
    noticed = trace.first("down", port, told_at)
    err = cluster.log("instance-%d/err.log" % victim)
    print("figures: %d calls, at most %d up at once; SIPp: %d successful, %d failed; %d call(s) "
          "in progress on instance %d at the SIGTERM ended normally" %
          (len(calls), most_at_once(calls), good, bad, len(finished), victim))
    if gone_at is not None:
        print("figures: instance %d exited %.2f s after the SIGTERM (drain limit %d s)" %
              (victim, gone_at - told_at, DRAIN_LIMIT))
    if noticed is not None:
        print("figures: the proxy took it out of the round %.2f s after the SIGTERM; %d INVITE(s) "
              "it refused meanwhile went to the others" % (noticed - told_at, refused))
    check(status == 0 and bad == 0 and good == FAULT_CALLS, "SIPp: every call succeeded")
    check(all(ok_call(c) for c in calls.values()) and len(calls) == FAULT_CALLS,
          "the proxy saw every call answered and closed: 0 dropped")
    check(len(finished) > 0, "calls were up on the draining instance, and ended normally")
    check(not taken_after, "the draining instance took no new call")
    check(gone_at is not None, "the drained instance exited by itself")
    check("drained (0 call(s) cut" in err, "it cut no call at the drain limit")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for tool in ("kamailio", "sipp"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed (scripts/install-deps.sh)" % tool)
            return 77
    folder = tempfile.mkdtemp(prefix="tellan-cluster-")
    cluster = Cluster(folder, sys.argv[1])
    started = time.time()
    try:
        cluster.run("start", str(INSTANCES), str(PORT))
        spread_run(cluster, folder)
        kill_run(cluster, folder)
        print("\n== instance %d started again" % INSTANCES, flush=True)
        restarted_at = time.time()
        cluster.run("restart", str(INSTANCES))
        # Back in the round at the proxy's next ping.
        back = None
        while back is None and time.time() < restarted_at + 15:
            time.sleep(0.2)
            back = Trace(cluster.log("kamailio.log")).first(
                "up", instance_port(INSTANCES), restarted_at)
        check(back is not None, "the proxy took the restarted instance back")
        if back is not None:
            print("figures: back in the round %.2f s after its restart began" %
                  (back - restarted_at))
        drain_run(cluster, folder)
    except Exception as e:  # a broken run is a failure with its reason, never a hang
        check(False, "the run went through (%s)" % e)
    finally:
        try:
            cluster.run("stop", limit=DRAIN_LIMIT * INSTANCES + 60)
        except Exception as e:
            check(False, "cluster.sh stop (%s)" % e)
        print("\nwall time %.0f s" % (time.time() - started))
        if failures:
            print("the cluster's folder is kept: %s" % folder)
            for name in ["kamailio.log"] + ["instance-%d/err.log" % i
                                            for i in range(1, INSTANCES + 1)]:
                lines = [l for l in cluster.log(name).splitlines() if " INFO: " not in l]
                print("--- %s (last lines)\n%s" % (name, "\n".join(lines[-15:])))
        else:
            shutil.rmtree(folder, ignore_errors=True)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
