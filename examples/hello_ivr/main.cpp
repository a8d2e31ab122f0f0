// hello_ivr: the control on the simulated boards, on virtual time. Starts the library, takes
// port 1 off hook, dials, hangs up and stops, printing every event on the way.
#include <chrono>
#include <cstdio>
#include <memory>

#include "tellanlib200/control/tellanlib200_ctrl.h"

using namespace std::chrono_literals;

struct PrintEvents : tellan::ControlEvents {
  void OnRingDetected(int16_t port) override { std::printf("port %d: ringing\n", port); }
  void OnAfterPickUp(int16_t port) override { std::printf("port %d: off hook\n", port); }
  void OnAfterDial(int16_t port) override { std::printf("port %d: number dialled\n", port); }
  void OnLineOff(int16_t port) override { std::printf("port %d: line off\n", port); }
};

int main() {
  tellan::CTellanLib200Ctrl ctrl(tellan::ControlEnvironment::Simulated());
  ctrl.Events().Advise(std::make_shared<PrintEvents>());
  ctrl.SetCardType(tellan::ctTBPCI);  // the simulated box boards
  if (ctrl.StartTellanLib() != 99) return 1;
  std::printf("%d boards, %d ports\n", ctrl.GetCardsCount(), ctrl.GetPortsCount());
  ctrl.PickUp(1, 500);
  ctrl.Loop().RunFor(1s);  // events arrive while the control's thread pumps its loop
  ctrl.Dial(1, "5551234", 500, tellan::dtTone);
  ctrl.Loop().RunFor(3s);
  ctrl.HangUp(1);
  ctrl.Loop().RunFor(500ms);
  return ctrl.ShutdownTellanLib() == 99 ? 0 : 1;
}
