# The loop: callbacks on the control's thread, time on both runtimes, a callback's exception,
# Ctrl-C.
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import tellanlib200 as tl
from conftest import make


def test_an_exception_in_a_callback_is_reported_and_the_loop_goes_on(ctrl, capfd):
    rings = []

    def broken(port):
        raise ZeroDivisionError("the application's own fault")

    ctrl.on("OnRingDetected", broken)
    ctrl.on("OnRingDetected", rings.append)
    ctrl.world("line 3 ring")
    ctrl.world("line 4 ring")
    ctrl.run_for(10)
    assert rings == [3, 4]  # the second callback of each event still ran
    assert [type(e) for e in ctrl.errors] == [ZeroDivisionError, ZeroDivisionError]
    err = capfd.readouterr().err
    assert "exception in the OnRingDetected callback" in err
    assert "Traceback" in err and "in broken" in err and "the application's own fault" in err


def test_a_callback_may_not_close_the_control_under_its_own_loop(ctrl):
    ctrl.on("OnRingDetected", lambda port: ctrl.close())
    ctrl.world("line 1 ring")
    ctrl.run_for(5)
    assert [str(e) for e in ctrl.errors] == [
        "close() inside a callback or the loop: call it once run_for or run_until has returned"]
    assert ctrl.started
    ctrl.close()
    assert not ctrl.started


def test_callbacks_run_on_the_loops_thread_on_the_wall_clock(stock):
    ctrl = make(runtime="real")
    assert not ctrl.simulated
    assert ctrl.StartTellanLib() == 99
    threads = []
    ctrl.on("OnRingDetected", lambda port: threads.append(threading.get_ident()))
    start = time.monotonic()
    ctrl.world("line 2 ring")
    assert ctrl.run_until(lambda: threads, 15)
    assert threads == [threading.get_ident()]
    # run_for on the wall clock takes its time.
    before = time.monotonic()
    ctrl.run_for(0.3)
    assert 0.29 <= time.monotonic() - before < 5
    assert time.monotonic() - start < 15
    # Another thread may not use the control.
    failures = []
    worker = threading.Thread(target=lambda: failures.append(_raises(lambda: ctrl.PortsCount)))
    worker.start()
    worker.join()
    assert failures == [RuntimeError]
    ctrl.close()


def test_the_gil_is_released_while_the_loop_waits():
    ctrl = make(runtime="real")
    assert ctrl.StartTellanLib() == 99
    ticks, stop = [], threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    worker = threading.Thread(target=count)
    worker.start()
    ctrl.run_for(0.5)
    during = len(ticks)
    stop.set()
    worker.join()
    ctrl.close()
    assert during > 50  # the other thread ran all along (a held GIL would leave it at 1 or 2)


def _raises(call):
    try:
        call()
    except Exception as e:  # noqa: BLE001 - the type is the answer
        return type(e)
    return None


def test_virtual_time_runs_fast_and_run_until_times_out():
    ctrl = make()
    assert ctrl.StartTellanLib() == 99
    before_wall, before = time.monotonic(), ctrl.now
    assert ctrl.run_until(lambda: False, 120) is False
    assert ctrl.now - before == pytest.approx(120, abs=0.1)
    assert time.monotonic() - before_wall < 30
    ctrl.close()


CHILD = textwrap.dedent("""
    import sys, tellanlib200 as tl
    ctrl = tl.Control(runtime="real", boards="9080")
    ctrl.CardType = tl.ctTBPCI
    assert ctrl.StartTellanLib() == 99
    ctrl.PickUp(1, 0)
    print("ready", flush=True)
    try:
        ctrl.run_for(60)
    except KeyboardInterrupt:
        print("interrupted started=%s" % ctrl.started, flush=True)
        print("restart", ctrl.StartTellanLib(), flush=True)
        ctrl.close()
        sys.exit(0)
    print("not interrupted", flush=True)
    sys.exit(1)
""")


def test_ctrl_c_stops_the_loop_and_shuts_the_boards_down():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err
    assert time.monotonic() - sent < 10
    # The library was down (and so could start again).
    assert out == "interrupted started=False\nrestart 99\n", err


def test_a_control_left_open_in_a_cycle_shuts_its_boards_down_at_exit():
    # The callback holds the control, the control its callback: the collector never frees them.
    script = textwrap.dedent("""
        import atexit
        atexit.register(lambda: print("started at exit:", ctrl.started))  # runs after the module's
        import tellanlib200 as tl
        ctrl = tl.Control(runtime="real", boards="9080")
        ctrl.CardType = tl.ctTBPCI
        assert ctrl.StartTellanLib() == 99
        ctrl.on("OnRingDetected", lambda port: ctrl.PickUp(port, 0))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=30)
    assert (done.returncode, done.stdout) == (0, "started at exit: False\n"), done.stderr


def test_sip_lines_on_the_wall_clock_from_a_file_the_trunk_takes(tmp_path):
    good, bad = tmp_path / "sip.conf", tmp_path / "bad.conf"
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    good.write_text(f"listen = 127.0.0.1:{port}\nallow = 127.0.0.1/32\n")
    bad.write_text("listen = 127.0.0.1:5070\nfrobnicate = 1\n")
    with pytest.raises(ValueError, match="frobnicate"):
        tl.Control(runtime="real", sip=str(bad))
    with pytest.raises(ValueError, match="wall clock"):
        tl.Control(runtime="simulated", sip=str(good))
    ctrl = make("9080", runtime="real", sip=str(good))
    assert ctrl.StartTellanLib() == 99
    # The trunk listens on the file's address while the library runs.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
        with pytest.raises(OSError):
            taken.bind(("127.0.0.1", port))
    ctrl.close()
