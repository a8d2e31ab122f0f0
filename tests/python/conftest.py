# The Python module's tests: the module is found through PYTHONPATH (build/python, or an
# installed prefix's lib/python3/dist-packages); the programs they compare with through the
# environment ctest sets (TELLANCTL, TELLANDEMO, TELLAN_STOCK_DIR).
import os

import pytest

import tellanlib200 as tl


def program(name):
    path = os.environ.get(name.upper())
    if not path or not os.path.exists(path):
        pytest.skip(f"{name} not given ({name.upper()}=PATH)")
    return path


@pytest.fixture
def stock():
    folder = os.environ.get("TELLAN_STOCK_DIR") or tl.stock_dir()
    if not folder or not os.path.exists(os.path.join(folder, "cento.wav")):
        pytest.skip("no phrase stock (TELLAN_STOCK_DIR=DIR)")
    return folder.rstrip("/") + "/"


def make(boards="9080", runtime="simulated", **options):
    """A control on box boards (CardType set for them), not started."""
    control = tl.Control(runtime=runtime, boards=boards, **options)
    control.CardType = tl.ctTBPCI
    return control


@pytest.fixture
def ctrl(stock):
    """A started control on virtual time, two four-line boxes (ports 1-8) with the stock."""
    control = make("9080,9080")
    control.StockSigPath = stock
    assert control.StartTellanLib() == 99
    yield control
    control.close()


class Recorder:
    """Keeps every event as (name, args...) in the order they fire."""

    def __init__(self, ctrl, names):
        self.events = []
        for name in names:
            ctrl.on(name, lambda *args, name=name: self.events.append((name,) + args))

    def seen(self, name, *args):
        return any(e[0] == name and e[1:len(args) + 1] == args for e in self.events)
