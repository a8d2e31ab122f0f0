#pragma once
// The monitor's answers as text: the status as JSON, the metrics in Prometheus' text format, the
// page as one HTML file with its style and script inside (nothing to download, works offline).
// Plain functions of a View: they run on the HTTP threads, on copies.
#include <string>

#include "monitor/monitor_state.h"

namespace tellan::monitor {

// JSON of one port, of the boards, of one event (the stream's messages carry these).
std::string PortJson(const PortView& port);
std::string BoardsJson(const std::vector<BoardSnapshot>& boards);
std::string EventJson(const EventRecord& event);
// The whole status ("/status.json", and the stream's "state" message).
std::string StatusJson(const View& view);
// "/metrics". `cpuSeconds` is the process's CPU time.
std::string MetricsText(const View& view, double cpuSeconds);
// "/": the page with the state of `view` in it.
std::string PageHtml(const View& view);

// Text made safe inside JSON strings and HTML.
std::string JsonString(const std::string& text);
std::string HtmlText(const std::string& text);

}  // namespace tellan::monitor
