# Calls end to end through the virtual exchange, scripted from Python as tellanctl scripts them.
import os
import subprocess
import wave

import pytest

import tellanlib200 as tl
from conftest import Recorder, program


def ulaw_to_linear(byte):
    """G.711 mu-law to a 16-bit sample."""
    byte = ~byte & 0xFF
    magnitude = ((byte & 0x0F) << 3) + 0x84
    magnitude <<= (byte & 0x70) >> 4
    return (0x84 - magnitude) if byte & 0x80 else (magnitude - 0x84)


def heard_of_stock(stock, names):
    """What the far end hears of the stock's WAV phrases: each file's whole 16-sample entries,
    then 20 silent entries."""
    out = []
    for name in names:
        with open(os.path.join(stock, name + ".wav"), "rb") as f:
            sound = f.read()[92:]
        samples = [ulaw_to_linear(b) for b in sound]
        out += samples[:len(samples) // 16 * 16] + [0] * (20 * 16)
    return out


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]


def test_a_call_answered_and_an_amount_spoken(ctrl, stock, tmp_path):
    events = Recorder(ctrl, ["OnCallerID", "OnAfterPickUp", "OnPlayStart", "OnPlayStop"])
    ctrl.on("OnRingDetected", lambda port: ctrl.PickUp(port, 0))
    ctrl.on("OnAfterPickUp", lambda port: ctrl.PlayCurrency(port, "12,50", "", 0))
    ctrl.IdleSettings(1, False, 1, 0, True, False, tl.wtDTMF, 1000, 99, "")
    ctrl.IdleStart(1)
    assert ctrl.world("call 1 --caller-id 51234") == "call 1 ringing\n"
    assert ctrl.run_until(lambda: events.seen("OnPlayStop", 1), 30)
    assert events.events == [("OnCallerID", 1, "1234"), ("OnAfterPickUp", 1),
                             ("OnPlayStart", 1), ("OnPlayStop", 1, tl.ssNormal)]
    capture = str(tmp_path / "capture.wav")
    assert ctrl.world(f'line 1 capture "{capture}"').startswith(f'line 1 capture "{capture}" ')
    names = subprocess.run([program("tellanctl"), "--direct"], input="phrases currency 12,50\n",
                           capture_output=True, text=True, check=True).stdout
    names = names.strip().removeprefix("phrases -> ").split("|")
    assert len(names) >= 3
    assert read_wav(capture) == heard_of_stock(stock, names)


def test_digits_through_a_menu(ctrl):
    menus, picked = [], []

    def menu(port):
        ctrl.PlayListClear(port)
        ctrl.PlayListAdd(port, tl.ptNumber, "1", "", 0)  # the menu's message
        assert ctrl.MenuStart(port, "@", "123", 5000) == 0

    ctrl.on("OnMenu", lambda port, option, status: menus.append((port, option, status)))
    ctrl.on("OnRingDetected", lambda port: ctrl.PickUp(port, 0))
    ctrl.on("OnAfterPickUp", picked.append)
    ctrl.on("OnAfterPickUp", menu)
    ctrl.world("call 2")
    assert ctrl.run_until(lambda: picked, 10)
    ctrl.run_for(1)
    assert ctrl.world("line 2 press 3") == 'line 2 press "3"\n'
    assert ctrl.run_until(lambda: menus, 10)
    assert menus == [(2, "3", tl.msValidOptionDetected)]
    # A key the menu does not offer: no option.
    menus.clear()
    menu(2)
    ctrl.run_for(1)
    ctrl.world("line 2 press 9")
    assert ctrl.run_until(lambda: menus, 60)
    assert menus == [(2, "", tl.msRetriesExceeded)]


@pytest.mark.parametrize("number, phone, result", [
    ("5551000", "answer-after 2", tl.mkAnswered),
    ("5550000", "busy", tl.mkBusy),
])
def test_make_call_answered_and_busy(ctrl, number, phone, result):
    assert ctrl.world(f"phone {number} {phone}").startswith(f"phone {number} ")
    results = []
    ctrl.on("OnAfterMakeCall", lambda port, status: results.append((port, status)))
    assert ctrl.MakeCall(5, tl.ctExternal, number, "", True, tl.dtTone) == 0
    assert ctrl.run_until(lambda: results, 60)
    assert results == [(5, result)]
