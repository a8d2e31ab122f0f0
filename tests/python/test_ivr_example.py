# examples/python/ivr.py prints the same timeline as tellandemo, on virtual time.
import os
import subprocess
import sys

from conftest import program

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python", "ivr.py")


def test_the_python_ivr_prints_the_demos_timeline(stock, tmp_path):
    out = str(tmp_path / "recordings")
    demo = subprocess.run([program("tellandemo"), "--phrases", stock, "--out", out],
                          capture_output=True, text=True, timeout=120)
    assert demo.returncode == 0, demo.stderr
    ivr = subprocess.run([sys.executable, EXAMPLE, "--phrases", stock, "--out", out],
                         capture_output=True, text=True, timeout=120)
    assert ivr.returncode == 0, ivr.stderr
    assert ivr.stdout.splitlines() == demo.stdout.splitlines()
    assert len(demo.stdout.splitlines()) > 30
