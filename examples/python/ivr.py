#!/usr/bin/env python3
"""The demo's IVR in Python, on the simulated boards and the virtual exchange.

Two box boards (ports 1-8). Port 1 answers an outside caller by itself (idle answering, with the
caller's number sent before the first ring), plays a menu, takes the caller's option, says an
amount and a date, records a message ended by '#' and converts it to GSM and back. Port 5 then
calls port 2 (which answers on its second ring) and a busy number, with call-progress analysis.
The caller is scripted through world(), and every event the control fires prints as one line of
the timeline, as tellandemo prints it.

    python3 examples/python/ivr.py [--real-time] [--phrases DIR] [--out DIR]
"""
import argparse
import os
import shutil
import sys
import tempfile
import wave

import tellanlib200 as tl


class Ivr:
    """Prints each event as '  12.345 s  port 1  OnCallerID  "1234"' and reacts to the few the
    IVR needs: the application's side of the demo."""

    def __init__(self, ctrl, folder):
        self.ctrl = ctrl
        self.start = ctrl.now
        self.message = folder + "/message.wav"
        self.step = "menu"
        self.menu_playing = self.recording = self.recorded = False
        self.last_call_result = -1

    def seconds(self):
        return self.ctrl.now - self.start

    def log(self, port, event, args=""):
        print(f"{self.seconds():9.3f} s  port {port}  {event}{'  ' + args if args else ''}",
              flush=True)

    def say(self, text):
        print(f"{self.seconds():9.3f} s  -- {text}", flush=True)

    def OnRingDetected(self, p):
        self.log(p, "OnRingDetected")

    def OnDigitDetected(self, p, d):
        self.log(p, "OnDigitDetected", f"'{chr(d)}'")

    def OnCallerID(self, p, number):
        self.log(p, "OnCallerID", f'"{number}"')

    def OnAfterPickUp(self, p):
        self.log(p, "OnAfterPickUp")
        if p == 1:
            # The menu: "um ... dois" from the phrase stock, then one digit of "12" within 5 s.
            self.ctrl.PlayListClear(1)
            self.ctrl.PlayListAdd(1, tl.ptNumber, "1", "", 0)
            self.ctrl.PlayListAdd(1, tl.ptNumber, "2", "", 300)
            self.ctrl.MenuStart(1, "@", "12", 5000)
        else:
            self.ctrl.PlayTime(p, "12:30", "", 0)  # the answering port says something

    def OnMenu(self, p, option, status):
        self.log(p, "OnMenu", f'"{option}" ' + tl.describe("TxMenuStatus", status & 3))
        if status == tl.msValidOptionDetected:
            self.step = "amount"
            self.ctrl.PlayCurrency(p, "123,40", "", 0)

    def OnPlayStart(self, p):
        self.log(p, "OnPlayStart")
        self.menu_playing = self.menu_playing or (p == 1 and self.step == "menu")

    def OnPlayStop(self, p, status):
        self.log(p, "OnPlayStop", tl.describe("TxStopStatus", status & 3))
        if p != 1:
            return
        if self.step == "amount":
            self.step = "date"
            self.ctrl.PlayDate(p, "05/03/2027", "d/m/y", "", 300)
        elif self.step == "date":
            self.step = "record"
            self.ctrl.FileFormat = tl.ffWavePCM  # 16-bit PCM, which converts to GSM
            self.ctrl.RecordFile(p, self.message, "#")

    def OnRecordStart(self, p):
        self.log(p, "OnRecordStart", self.message)
        self.recording = True

    def OnRecordStop(self, p, status):
        self.log(p, "OnRecordStop", tl.describe("TxStopStatus", status & 3))
        self.recorded = True

    def OnLineOff(self, p):
        self.log(p, "OnLineOff")
        self.ctrl.HangUp(p)  # the far end has gone: hang up; idle answering watches again

    def OnCallStateChange(self, p, state):
        self.log(p, "OnCallStateChange", tl.describe("StatusMakeCallType", state))

    def OnAfterMakeCall(self, p, result):
        self.log(p, "OnAfterMakeCall", tl.describe("TxAfterMakeCallType", result))
        self.last_call_result = result

    def OnBusyDetected(self, p):
        self.log(p, "OnBusyDetected")

    def OnCalling(self, p):
        self.log(p, "OnCalling")

    def OnAnswerDetected(self, p):
        self.log(p, "OnAnswerDetected")

    def OnDialToneDetected(self, p):
        self.log(p, "OnDialToneDetected")

    def OnAfterDial(self, p):
        self.log(p, "OnAfterDial")

    def OnFaxDetected(self, p):
        self.log(p, "OnFaxDetected")

    def OnErrorDetected(self, p, error):
        self.log(p, "OnErrorDetected", str(error))


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(b"".join(int(s).to_bytes(2, "little", signed=True) for s in samples))


def main():
    parser = argparse.ArgumentParser(
        description="An IVR on simulated boards and a virtual exchange, its events as a timeline.")
    parser.add_argument("--real-time", action="store_true",
                        help="run on the wall clock (default: virtual time, a fraction of a second)")
    parser.add_argument("--phrases", metavar="DIR",
                        help="the phrase stock (default: the build's or the installed one)")
    parser.add_argument("--out", metavar="DIR",
                        help="keep the recordings in DIR (default: a folder in /tmp, removed at "
                             "the end)")
    args = parser.parse_args()

    stock = args.phrases.rstrip("/") + "/" if args.phrases else tl.stock_dir()
    if not stock or not os.path.exists(os.path.join(stock, "cento.wav")):
        print("ivr.py: no phrase stock found (give one with --phrases DIR)", file=sys.stderr)
        return 1
    keep = args.out is not None
    folder = args.out if keep else tempfile.mkdtemp(prefix="tellanivr-")
    os.makedirs(folder, exist_ok=True)
    try:
        return run(stock, folder, keep, args.real_time)
    finally:
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)


def run(stock, folder, keep, real_time):
    ctrl = tl.Control(runtime="real" if real_time else "simulated", boards="9080,9080")
    ivr = Ivr(ctrl, folder)
    ctrl.connect(ivr)

    def wait_for(done, limit):
        """Pumps the control's events until done() or `limit` seconds pass."""
        until = ctrl.now + limit
        while not done() and ctrl.now < until:
            ctrl.run_for(0.020)
        return done()

    ctrl.CardType = tl.ctTBPCI
    ctrl.StockSigPath = stock
    if ctrl.StartTellanLib() != 99:
        print("ivr.py: the library did not start", file=sys.stderr)
        return 1
    ivr.say(f"{ctrl.PortsCount} ports; port P has the number 20P")

    # Port 1 picks up by itself on the first ring and reads the caller's number before it.
    ctrl.IdleSettings(1, True, 1, 0, True, False, tl.wtDTMF, 1000, 99, "")
    ctrl.IdleStart(1)
    ivr.say("a caller from 1234 rings port 1 (its number sent as DTMF before the first ring)")
    ctrl.world("call 1 --caller-id 51234 --from 1234")
    # The caller id, the ring, the pick-up, then the menu's message; the caller chooses 1.
    wait_for(lambda: ivr.menu_playing, 10)
    wait_for(lambda: False, 1)
    ivr.say("the caller presses 1")
    ctrl.world("line 1 press 1")
    # The amount and the date are said, then the recording starts.
    if not wait_for(lambda: ivr.recording, 20):
        ivr.say("no recording started")
    ivr.say("the caller speaks for 3 s, then presses #")
    speech = folder + "/caller_speech.wav"
    write_wav(speech, tl.speech_like_sound(3 * 8000, 7, -16.0))
    ctrl.world(f'line 1 send "{speech}"')
    os.remove(speech)
    wait_for(lambda: False, 3)
    ctrl.world('line 1 press "#"')
    if not wait_for(lambda: ivr.recorded, 2):
        ivr.say("the recording did not end")
    gsm, back = folder + "/message.gsm", folder + "/message_from_gsm.wav"
    to_gsm = ctrl.WaveToGsm(ivr.message, gsm)
    from_gsm = ctrl.GsmToWave(gsm, back)
    ivr.say(f"the message converted to GSM (WaveToGsm -> {to_gsm}) and back "
            f"(GsmToWave -> {from_gsm})")
    ivr.say("the caller hangs up")
    ctrl.world("line 1 hangup")
    wait_for(lambda: False, 2)

    # Port 5 calls port 2, which answers on its second ring, then a busy number.
    ctrl.IdleSettings(2, True, 2, 0, False, False, tl.wtDTMF, 1000, 99, "")
    ctrl.IdleStart(2)
    ivr.say("port 5 calls 202 (port 2 answers on its second ring)")
    ivr.last_call_result = -1
    ctrl.MakeCall(5, tl.ctExternal, "202", "", True, tl.dtTone)
    wait_for(lambda: ivr.last_call_result >= 0, 60)
    ctrl.HangUp(5)
    wait_for(lambda: False, 3)
    ctrl.world("phone 5550000 busy")
    ivr.say("port 5 calls 5550000, which is busy")
    ivr.last_call_result = -1
    ctrl.MakeCall(5, tl.ctExternal, "5550000", "", True, tl.dtTone)
    wait_for(lambda: ivr.last_call_result >= 0, 60)

    ctrl.ShutdownTellanLib()
    whole = ivr.recorded and to_gsm == 0 and from_gsm == 0
    if not whole:
        ivr.say("done, but the message was not recorded and converted")
    elif keep:
        ivr.say("done; the recordings are in " + folder)
    else:
        ivr.say("done (--out DIR keeps the recordings)")
    ctrl.close()
    return 0 if whole else 1


if __name__ == "__main__":
    sys.exit(main())
