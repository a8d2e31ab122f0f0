# ctrl.monitor(): the ports' page and metrics of a control driven from Python.
import re
import urllib.error
import urllib.request

import pytest

import tellanlib200 as tl
from conftest import make


def test_monitor_serves_the_ports_and_counts_the_events():
    with make("9080") as ctrl:
        assert ctrl.StartTellanLib() == 99
        url = ctrl.monitor("127.0.0.1:0")
        assert re.fullmatch(r"http://127\.0\.0\.1:\d+/", url)
        assert ctrl.PickUp(3, 0) == 0
        ctrl.world("line 3 press 7")
        ctrl.run_for(2.0)
        metrics = urllib.request.urlopen(url + "metrics", timeout=10).read().decode()
        assert 'tellan_ports{state="off_hook"} 1' in metrics
        assert 'tellan_events_total{event="OnDigitDetected"} 1' in metrics
        page = urllib.request.urlopen(url, timeout=10).read().decode()
        assert "off hook" in page
        with pytest.raises(urllib.error.HTTPError) as error:
            urllib.request.urlopen(url + "nothing", timeout=10)
        assert error.value.code == 404


def test_monitor_refuses_a_bad_address():
    with make("9080") as ctrl:
        with pytest.raises(ValueError):
            ctrl.monitor("not an address")
