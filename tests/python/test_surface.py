# The module's surface against the control's dispatch table as tellanctl lists it, and the types
# a Python program passes and gets back.
import re
import subprocess
import wave

import pytest

import tellanlib200 as tl
from conftest import make, program


def table_from_tellanctl():
    """{name: (kind, description)} of tellanctl --help's methods and properties."""
    text = subprocess.run([program("tellanctl"), "--help"], capture_output=True, text=True,
                          check=True).stdout
    members, section = {}, None
    for line in text.splitlines():
        if line.startswith("Methods"):
            section = "method"
        elif line.startswith("Properties"):
            section = "property"
        elif line.startswith("Events"):
            section = None
        elif section and re.match(r"^\s+-?\d+\s+\S", line):
            description = re.sub(r"^\s+-?\d+\s+", "", line)
            name = re.search(r"(\w+)\s*(\(|$| \()", description.split("(")[0] + "(").group(1)
            members[name] = (section, description)
    return members


def test_every_member_of_the_table_and_nothing_else():
    table = table_from_tellanctl()
    assert len(table) > 100
    assert set(tl.Control.MEMBERS) == set(table)
    public = {n for n in dir(tl.Control) if n[:1].isupper() and n not in ("MEMBERS", "EVENTS")}
    assert public == set(table)
    for name, (kind, description) in table.items():
        member = getattr(tl.Control, name)
        assert isinstance(member, property) == (kind == "property"), name
        assert description in member.__doc__, name
        if kind == "property":
            assert (member.fset is None) == description.endswith("(read-only)"), name


def test_documented_codes_and_enumerations(stock):
    ctrl = make()
    assert ctrl.PickUp(1, 0) == 3  # not started
    assert ctrl.StartTellanLib() == 99
    assert (ctrl.PortsCount, ctrl.CardsCount) == (4, 1)
    assert ctrl.PickUp(5, 0) == 3  # no such port
    assert ctrl.PickUp(1, 0) == 0
    assert ctrl.IsPlaying(1) is False
    assert tl.ENUMS["TxStopStatus"]["ssDigitReceived"] == tl.ssDigitReceived == 1
    assert tl.describe("TxStopStatus", tl.ssNormal) == "normal"
    assert "OnPlayStop(Port, StopStatus)" in ctrl.EVENTS
    assert ctrl.ShutdownTellanLib() == 99
    assert not ctrl.started
    ctrl.close()
    with pytest.raises(RuntimeError, match="closed"):
        ctrl.PortsCount


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.PickUp("1", 0), TypeError, r"PickUp\(\) argument 1 \(Port\) must be an int, not str"),
    (lambda c: c.PickUp(1.0, 0), TypeError, r"argument 1 \(Port\) must be an int, not float"),
    (lambda c: c.PickUp(True, 0), TypeError, r"must be an int, not bool"),
    (lambda c: c.PickUp(1), TypeError, r"PickUp\(\) argument 2 \(PauseAfterPickUp\) is missing"),
    (lambda c: c.PickUp(1, 0, 0), TypeError, r"PickUp\(\) takes 2 arguments, 3 given"),
    (lambda c: c.PickUp(1, Pause=0), TypeError, r"unexpected keyword argument 'Pause'"),
    (lambda c: c.PickUp(70000, 0), OverflowError, r"argument 1 \(Port\) = 70000 is outside"),
    (lambda c: c.PlayFile(1, b"x.wav", "", 0), TypeError, r"PlayFile\(\) argument 2 \(FileName\) must be a str, not bytes"),
    (lambda c: c.PlayFile(1, None, "", 0), TypeError, r"must be a str, not NoneType"),
    (lambda c: c.PutSamples(1, "abc"), TypeError, r"PutSamples\(\) argument 2 .*16-bit integers"),
    (lambda c: c.PutSamples(1, [1, 2.5]), TypeError, r"PutSamples\(\) argument 2"),
    (lambda c: c.PutSamples(1, [40000]), OverflowError, r"outside -32768..32767"),
    (lambda c: setattr(c, "CardType", "1"), TypeError, r"CardType\(\) argument 1 \(value\) must be an int"),
    (lambda c: setattr(c, "PortsCount", 3), AttributeError, r""),
    (lambda c: setattr(c, "DelayComma", 5), tl.AutomationError, r"DelayComma: Value out of range"),
    (lambda c: c.on("OnNothing", print), ValueError, r"no event OnNothing"),
    (lambda c: c.on("OnRingDetected", 5), TypeError, r"callable"),
    (lambda c: c.world("dance 1"), ValueError, r"not a command on the simulated world"),
    (lambda c: c.world("line 1"), ValueError, r"error 0x80070057 usage: line PORT ring"),
    (lambda c: c.world("call 1"), RuntimeError, r"error 0x80004005 port 1 is on no running"),
    (lambda c: c.run_for(-1), ValueError, r"run_for"),
])
def test_bad_arguments_raise_naming_the_member(call, error, text):
    ctrl = make()
    with pytest.raises(error, match=text) as raised:
        call(ctrl)
    if error is tl.AutomationError:
        assert raised.value.hresult == 0x800A0005
        assert raised.value.description.startswith("Value out of range")
    # The control is whole afterwards.
    assert ctrl.StartTellanLib() == 99
    assert ctrl.PickUp(1, 0) == 0
    ctrl.close()


def test_keyword_arguments_by_the_documented_parameter_names():
    ctrl = make()
    assert ctrl.StartTellanLib() == 99
    assert ctrl.PickUp(Port=1, PauseAfterPickUp=0) == 0
    assert ctrl.HangUp(Port=1) == 0
    ctrl.close()


def test_samples_round_trip(ctrl, tmp_path):
    numpy = pytest.importorskip("numpy")
    import array
    ctrl.PickUp(1, 0)
    assert (ctrl.EnableSampleToApp(1), ctrl.EnableSampleToCard(1)) == (0, 0)
    # A block is its tag (128: to be played) and 160 samples, in any of the forms a Python
    # program holds samples; the far end hears them in order.
    sent = [((k * 37) % 2001) - 1000 for k in range(4 * 160)]
    forms = (list, tuple, lambda b: array.array("h", b), lambda b: numpy.array(b, numpy.int16))
    for i, form in enumerate(forms):
        assert ctrl.PutSamples(1, form([128] + sent[i * 160:(i + 1) * 160])) == 0
    ctrl.run_for(1)
    capture = tmp_path / "capture.wav"
    ctrl.world(f'line 1 capture "{capture}"')
    with wave.open(str(capture)) as w:
        data = w.readframes(w.getnframes())
    heard = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]
    start = heard.index(sent[0])
    assert heard[start:start + len(sent)] == sent
    # What the far end says comes back from GetSamples, sample for sample.
    said = [((k * 53) % 3001) - 1500 for k in range(8000)]
    path = tmp_path / "said.wav"
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(s.to_bytes(2, "little", signed=True) for s in said))
    blocks = []
    ctrl.on("OnSampleReceived", lambda port: blocks.append(ctrl.GetSamples(port)))
    ctrl.world("line 1 mode scripted")  # the far end alone, no dial tone from the exchange
    assert ctrl.world(f'line 1 send "{path}"').endswith(" 8000 samples\n")
    ctrl.run_for(4)
    assert blocks and all(isinstance(b, numpy.ndarray) and b.dtype == numpy.int16 and len(b) == 161
                          for b in blocks)
    received = [int(s) for b in blocks for s in b[1:]]
    start = next(i for i in range(len(received)) if received[i:i + 160] == said[:160])
    assert received[start:start + len(said)] == said
