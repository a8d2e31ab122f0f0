/*
 * Writes a View out as JSON and as metrics text, keeping no state between calls. StatusJson is put
 * together from BoardsJson, PortJson and EventJson, so a port or an event looks the same on its
 * own as inside the whole status, and the page's script can treat both alike. That script reads
 * the keys by name, so a key renamed here must be renamed there too. Free text passes through
 * JsonString in the JSON and through LabelValue in the metrics.
 */
#include "monitor/render.h"

#include <cstdio>
#include <sstream>

#include "monitor/port_words.h"

namespace tellan::monitor {

namespace {

// Fixed notation with three decimals, never an exponent: 1.23456 becomes 1.235. The result is cut
// at 31 characters.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// A stream would print a bool as 1 or 0 by default, which JSON reads as a number.
const char* Bool(bool value) { return value ? "true" : "false"; }

// A label value in the text format: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Starts a metric family. Its samples must follow directly, before the next call. The help text is
// written as it stands, so it must hold no backslash or line feed.
void Family(std::ostringstream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

// Returns the text with its surrounding quotes, so callers add none. Bytes from 0x80 up pass
// through unchanged, which keeps UTF-8 text intact.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the test below 0x20; as
    // unsigned it is 195 and is copied.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || c == '<' || c == '>' || c == '&') {
          // Also <, > and &: the page carries the state inside a script element.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Looks at each input character once, so the ampersand of an entity it has just written is not
// escaped again. Both kinds of quote are covered, so the result also fits a quoted attribute
// value.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Carries both the state word, from which the script makes the tile's class, and the words it
// shows. The value of secondsInState holds for the moment of the view; a reader has to add the
// time passed since.
std::string PortJson(const PortView& view) {
  const PortSnapshot& p = view.port;
  std::ostringstream out;
  out << "{\"port\":" << p.port << ",\"board\":" << p.board << ",\"channel\":" << p.channel
      << ",\"state\":" << JsonString(PortState(p)) << ",\"words\":" << JsonString(view.words)
      << ",\"offHook\":" << Bool(p.offHook) << ",\"ringing\":" << Bool(p.ringing)
      << ",\"playing\":" << Bool(p.playing) << ",\"recording\":" << Bool(p.recording)
      << ",\"listItem\":" << JsonString(p.listItem)
      << ",\"sequence\":" << JsonString(SequenceName(p.sequence))
      << ",\"step\":" << JsonString(p.sequenceStep) << ",\"digits\":" << JsonString(p.digits)
      << ",\"collectingDigits\":" << Bool(p.collectingDigits)
      << ",\"callInProgress\":" << Bool(p.callInProgress)
      << ",\"idleAnswering\":" << Bool(p.idleAnswering)
      << ",\"secondsInState\":" << Number(view.secondsInState) << '}';
  return out.str();
}

std::string BoardsJson(const std::vector<BoardSnapshot>& boards) {
  std::ostringstream out;
  out << '[';
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const BoardSnapshot& b = boards[i];
    // The comma goes before every element but the first, so an empty list gives [] and no comma
    // trails.
    out << (i ? "," : "") << "{\"board\":" << b.board
        << ",\"state\":" << JsonString(b.open ? "running" : "closed") << ",\"ports\":" << b.ports
        << ",\"restarts\":" << b.restarts << '}';
  }
  out << ']';
  return out.str();
}

// The record's name goes out under the key event. The args stay one string even when they hold
// quotes themselves: "1" valid is sent as "\"1\" valid".
std::string EventJson(const EventRecord& event) {
  return "{\"seconds\":" + Number(event.seconds) + ",\"port\":" + std::to_string(event.port) +
         ",\"event\":" + JsonString(event.name) + ",\"args\":" + JsonString(event.args) + "}";
}

// The key events occurs twice with different meanings: at the top it is the timeline as a list,
// inside counters it is an object of counts by event name.
std::string StatusJson(const View& view) {
  std::ostringstream out;
  out << "{\"started\":" << Bool(view.started) << ",\"seconds\":" << Number(view.seconds)
      << ",\"boards\":" << BoardsJson(view.boards) << ",\"ports\":[";
  for (std::size_t i = 0; i < view.ports.size(); ++i) {
    out << (i ? "," : "") << PortJson(view.ports[i]);
  }
  out << "],\"events\":[";
  // Keeps the timeline's own order; the script reverses it for display.
  for (std::size_t i = 0; i < view.timeline.size(); ++i) {
    out << (i ? "," : "") << EventJson(view.timeline[i]);
  }
  const Counters& c = view.counters;
  out << "],\"counters\":{\"plays\":" << c.plays << ",\"recordings\":" << c.recordings
      << ",\"digits\":" << c.digits << ",\"underruns\":" << c.underruns
      << ",\"eventsLost\":" << view.eventsLost << ",\"calls\":{";
  // The maps offer no index to test, so a flag tells whether a comma is due; it has to be set
  // again before the second map.
  bool first = true;
  for (const auto& [result, count] : c.callResults) {
    out << (first ? "" : ",") << JsonString(result) << ':' << count;
    first = false;
  }
  out << "},\"events\":{";
  first = true;
  for (const auto& [name, count] : c.events) {
    out << (first ? "" : ",") << JsonString(name) << ':' << count;
    first = false;
  }
  out << "}},\"watchers\":" << view.streams << '}';
  return out.str();
}

std::string MetricsText(const View& view, double cpuSeconds) {
  std::ostringstream out;
  const Counters& c = view.counters;
  Family(out, "tellan_ports", "gauge", "Ports by what they do.");
  // Every state gets a line, even with a count of 0, so its series does not vanish when no port is
  // in it. A word PortState returns but kPortStates lacks would be counted nowhere.
  for (const char* state : kPortStates) {
    int count = 0;
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    for (const PortView& p : view.ports) count += std::string(PortState(p.port)) == state;
    out << "tellan_ports{state=\"" << state << "\"} " << count << '\n';
  }
  Family(out, "tellan_boards", "gauge", "Boards by state.");
  int running = 0;
  // Each open board adds 1, and the rest count as closed: three boards with two open give running
  // 2 and closed 1.
  for (const BoardSnapshot& b : view.boards) running += b.open;
  out << "tellan_boards{state=\"running\"} " << running << '\n'
      << "tellan_boards{state=\"closed\"} " << static_cast<int>(view.boards.size()) - running
      << '\n';
  Family(out, "tellan_calls_total", "counter", "Outbound calls ended, by result.");
  // Only results that have occurred have a line, so before the first one the family consists of
  // its HELP and TYPE lines. The map keeps the lines sorted by result.
  for (const auto& [result, count] : c.callResults) {
    out << "tellan_calls_total{result=\"" << LabelValue(result) << "\"} " << count << '\n';
  }
  Family(out, "tellan_plays_total", "counter", "File plays started.");
  out << "tellan_plays_total " << c.plays << '\n';
  Family(out, "tellan_recordings_total", "counter", "Recordings started.");
  out << "tellan_recordings_total " << c.recordings << '\n';
  Family(out, "tellan_digits_total", "counter", "Digits reported one by one.");
  out << "tellan_digits_total " << c.digits << '\n';
  Family(out, "tellan_underruns_total", "counter",
         "Steps the card played silence for want of sound.");
  out << "tellan_underruns_total " << c.underruns << '\n';
  Family(out, "tellan_events_lost_total", "counter",
         "Page updates dropped for watchers that did not keep up.");
  out << "tellan_events_lost_total " << view.eventsLost << '\n';
  Family(out, "tellan_board_restarts_total", "counter", "Boards restarted, by board.");
  for (const BoardSnapshot& b : view.boards) {
    out << "tellan_board_restarts_total{board=\"" << b.board << "\"} " << b.restarts << '\n';
  }
  Family(out, "tellan_events_total", "counter", "Events the control fired, by event.");
  for (const auto& [name, count] : c.events) {
    out << "tellan_events_total{event=\"" << LabelValue(name) << "\"} " << count << '\n';
  }
  Family(out, "tellan_monitor_watchers", "gauge", "Pages watching the live stream.");
  out << "tellan_monitor_watchers " << view.streams << '\n';
  Family(out, "tellan_monitor_watchers_refused_total", "counter",
         "Live streams refused because too many were open.");
  out << "tellan_monitor_watchers_refused_total " << c.streamsRefused << '\n';
  Family(out, "tellan_process_cpu_seconds_total", "counter", "CPU time of the process.");
  out << "tellan_process_cpu_seconds_total " << Number(cpuSeconds) << '\n';
  return out.str();
}

}  // namespace tellan::monitor
