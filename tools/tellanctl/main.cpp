// tellanctl: an automation shell for the TellanLib200 control. See shell.h for the commands and
// help.cpp for the options.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "monitor/monitor.h"
#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/control/identity.h"
#include "tellansim/trunk/sip_config.h"
#include "tools/tellanctl/control_host.h"
#include "tools/tellanctl/help.h"
#include "tools/tellanctl/shell.h"
#include "tools/tellanctl/stop_signal.h"

namespace {

struct Options {
  bool direct = false;
  std::string runtime;  // "", "simulated" or "real"
  std::string file;     // "" or "-": standard input
  std::string monitor;  // the address of the ports' page, or ""
  std::string sip;      // the SIP trunk's configuration file, "" none
  // The names after the lines: on when the output is a terminal, unless told.
  bool names = ::isatty(STDOUT_FILENO) == 1;
};

int BadUsage(const std::string& text) {
  std::cerr << "tellanctl: " << text << '\n'
            << tellan::ctl::kUsageLine << "Try 'tellanctl --help'.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      tellan::ctl::PrintHelp(std::cout);
      return 0;
    }
    if (arg == "--direct") {
      options.direct = true;
    } else if (arg == "--names") {
      options.names = true;
    } else if (arg == "--no-names") {
      options.names = false;
    } else if (arg == "--monitor" && i + 1 < argc) {
      // The page reads the control in this process: it implies --direct.
      options.monitor = argv[++i];
      options.direct = true;
    } else if (arg.starts_with("--runtime=")) {
      options.runtime = arg.substr(10);
      if (options.runtime != "simulated" && options.runtime != "real") {
        return BadUsage("unknown runtime: " + options.runtime);
      }
    } else if (arg == "--sip" || arg.starts_with("--sip=")) {
      if (arg == "--sip" && i + 1 >= argc) return BadUsage("--sip needs a FILE");
      options.sip = arg == "--sip" ? argv[++i] : arg.substr(6);
    } else if (arg.size() > 1 && arg.front() == '-') {
      return BadUsage("unknown option: " + std::string(arg));
    } else if (!options.file.empty()) {
      return BadUsage("more than one input file");
    } else {
      options.file = arg;
    }
  }

  std::ifstream file;
  const bool fromStdin = options.file.empty() || options.file == "-";
  if (!fromStdin) {
    file.open(options.file);
    if (!file) {
      std::cerr << "tellanctl: cannot read " << options.file << ": " << std::strerror(errno)
                << '\n';
      return 1;
    }
  }
  std::istream& in = fromStdin ? std::cin : file;

  // The control reads the runtime from TELLAN_RUNTIME when it is made without an environment,
  // as it is through the registry; --direct passes the same choice explicitly.
  if (!options.runtime.empty()) ::setenv("TELLAN_RUNTIME", options.runtime.c_str(), 1);
  const char* runtime = std::getenv("TELLAN_RUNTIME");
  const bool simulated = runtime != nullptr && std::string_view(runtime) == "simulated";
  // A wrong SIP file is refused before anything starts; the control finds it in TELLAN_SIP.
  if (!options.sip.empty()) {
    if (simulated) return BadUsage("--sip takes real calls: it needs --runtime=real");
    try {
      tellan::sim::SipConfig::Load(options.sip);
    } catch (const tellan::sim::SipConfigError& e) {
      std::cerr << "tellanctl: " << e.what() << '\n';
      return 2;
    }
    ::setenv("TELLAN_SIP", options.sip.c_str(), 1);
  }
  // A run on the wall clock with a SIP trunk in this process takes SIGTERM as "stop taking calls,
  // let those up end, then go" (a proxy in front sends new calls elsewhere meanwhile). Blocked
  // before the control starts any thread, so that no thread of it dies of the signal.
  const char* sipFile = std::getenv("TELLAN_SIP");
  const bool drains = options.direct && !simulated && sipFile != nullptr && *sipFile != '\0';
  if (drains) tellan::ctl::BlockStopSignal();

  try {
    std::unique_ptr<tellan::ctl::ControlHost> host =
        options.direct ? tellan::ctl::MakeDirectHost(simulated)
                       : tellan::ctl::MakeRegistryHost(tellan::identity::kControlProgId);
    std::optional<tellan::monitor::Monitor> monitor;
    if (!options.monitor.empty() && host->TypedControl() != nullptr) {
      monitor.emplace(*host->TypedControl(), options.monitor);
      std::cerr << "tellanctl: the ports' page is at " << monitor->Url() << '\n';
    }
    // After the host: it goes first, so its thread never asks a host that is gone.
    std::optional<tellan::ctl::StopSignal> stopSignal;
    if (drains) stopSignal.emplace([&host] { host->RequestStop(); });
    tellan::ctl::Shell shell(
        *host, std::cout, {.names = options.names, .advice = &std::cerr, .stop = host->StopFlag()});
    if (!shell.Run(in)) {
      std::cerr << "tellanctl: reading the input failed\n";
      return 1;
    }
    return 0;
  } catch (const tellan::AutomationError& e) {
    std::cerr << "tellanctl: " << tellan::ctl::ErrorLine({e.code(), e.description()}) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tellanctl: " << e.what() << '\n';
    return 1;
  }
}
