// The page: the state at the time of the request written into the HTML (so a browser that runs
// no script, or a --dump-dom, shows it), and a script that keeps it live from /events.
#include <cstdio>
#include <sstream>

#include "monitor/port_words.h"
#include "monitor/render.h"

namespace tellan::monitor {

namespace {

// The opening of the page, up to and into the ports section, which PageHtml fills and then closes
// together with main. The s- classes end in the words PortState returns, so a state renamed there
// loses its border colour until its rule here follows. The idle state has no rule of its own and
// keeps the border of .tile.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>TellanLib200 ports</title>
<style>
body{font:14px/1.35 system-ui,sans-serif;margin:0;background:#f4f5f7;color:#1d2330}
header{background:#1d2330;color:#fff;padding:10px 16px;display:flex;gap:16px;align-items:baseline}
header h1{font-size:17px;margin:0}#live{font-size:12px;color:#9fb3c8}
main{display:grid;grid-template-columns:1fr 340px;gap:16px;padding:16px}
#ports{display:grid;grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:10px;align-content:start}
.tile{background:#fff;border-radius:6px;padding:8px 10px;border-left:6px solid #c3c9d4;box-shadow:0 1px 2px #0002}
.tile h2{font-size:13px;margin:0 0 4px;color:#56607a;font-weight:600}
.tile .words{font-size:16px;font-weight:600;margin-bottom:4px}
.tile .what,.tile .digits,.tile .time{font-size:12px;color:#414a5e;min-height:1em}
.s-ringing{border-color:#e0a000}.s-off_hook{border-color:#6b8ec9}.s-call{border-color:#8b5cf6}
.s-menu,.s-prompt{border-color:#0ea5a5}.s-playing{border-color:#22a35a}
.s-recording{border-color:#d93c3c}.s-collecting{border-color:#2d7be0}
aside h3{font-size:13px;margin:0 0 6px;color:#56607a}
#boards{margin-bottom:14px}.board{background:#fff;border-radius:6px;padding:4px 8px;margin-bottom:4px}
#timeline{list-style:none;margin:0;padding:0;font:12px/1.4 ui-monospace,monospace}
#timeline li{background:#fff;margin-bottom:2px;padding:2px 6px;border-radius:3px}
#timeline .t{color:#8a93a6}
</style></head><body>
<header><h1>TellanLib200 ports</h1><span id="live">state at load</span></header>
<main><section id="ports">
)";

// Redraws the page from the JSON in the element with id state, then applies the messages of the
// events stream. A state message replaces ports, boards and timeline together, so one that comes
// after a reconnect also makes up for missed updates; the other messages change only their own
// part. A tile's time is the received secondsInState plus the time passed in the browser since
// then, so the two clocks need not agree: 50 s received 20 s ago shows as 1 min 10 s. Text goes in
// through textContent and needs no HTML escaping.
constexpr const char* kScript = R"(<script>
"use strict";
const shown = new Map();  // port -> {data, at}
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
function whatOf(p) {
  if (p.listItem) return "playing " + p.listItem;
  if (p.playing) return "playing a file";
  return "";
}
function duration(s) {
  s = Math.max(0, Math.floor(s));
  return s < 60 ? s + " s" : Math.floor(s / 60) + " min " + (s % 60) + " s";
}
function showPort(p) {
  let tile = document.getElementById("port-" + p.port);
  if (!tile) {
    tile = el("div", "tile");
    tile.id = "port-" + p.port;
    tile.append(el("h2"), el("div", "words"), el("div", "what"), el("div", "digits"),
                el("div", "time"));
    document.getElementById("ports").append(tile);
  }
  tile.className = "tile s-" + p.state;
  tile.querySelector("h2").textContent =
      "Port " + p.port + " \u00b7 board " + p.board + " channel " + p.channel;
  tile.querySelector(".words").textContent = p.words;
  tile.querySelector(".what").textContent = whatOf(p);
  tile.querySelector(".digits").textContent = p.digits ? "digits " + p.digits : "";
  shown.set(p.port, {data: p, at: performance.now()});
  tick();
}
function showBoards(boards) {
  const list = document.getElementById("boards");
  list.replaceChildren(...boards.map(b => el("div", "board",
      "Board " + b.board + ": " + b.state + ", " + b.ports + " ports" +
      (b.restarts ? ", restarted " + b.restarts + "x" : ""))));
}
function eventItem(ev) {
  const li = el("li");
  li.append(el("span", "t", ev.seconds.toFixed(3) + " s "),
            document.createTextNode("port " + ev.port + " " + ev.event + (ev.args ? " " + ev.args : "")));
  return li;
}
function addEvent(ev) {
  const list = document.getElementById("timeline");
  list.prepend(eventItem(ev));
  while (list.children.length > 50) list.lastElementChild.remove();
}
function showState(s) {
  document.getElementById("ports").replaceChildren();
  s.ports.forEach(showPort);
  showBoards(s.boards);
  document.getElementById("timeline").replaceChildren(...s.events.slice().reverse().map(eventItem));
}
function tick() {
  const now = performance.now();
  for (const [port, {data, at}] of shown) {
    const tile = document.getElementById("port-" + port);
    if (tile) tile.querySelector(".time").textContent =
        "for " + duration(data.secondsInState + (now - at) / 1000);
  }
}
showState(JSON.parse(document.getElementById("state").textContent));
setInterval(tick, 1000);
if (window.EventSource) {
  const live = document.getElementById("live");
  const source = new EventSource("events");
  source.onopen = () => { live.textContent = "live"; };
  source.onerror = () => { live.textContent = "reconnecting"; };
  source.addEventListener("state", e => showState(JSON.parse(e.data)));
  source.addEventListener("port", e => showPort(JSON.parse(e.data)));
  source.addEventListener("boards", e => showBoards(JSON.parse(e.data)));
  source.addEventListener("event", e => addEvent(JSON.parse(e.data)));
}
</script>
)";

// Gives the same words as duration() in the script, so a tile does not change its wording when the
// script takes over.
std::string Duration(double seconds) {
  // Negative times count as 0 and fractions are cut off, not rounded: 59.9 gives 59 s.
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds);
  // Minutes are the largest unit: 125 gives 2 min 5 s, and 3700 gives 61 min 40 s.
  return s < 60 ? std::to_string(s) + " s"
                : std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

// The server's twin of whatOf() in the script; a change to one belongs in the other. A list item
// wins over a plain file because it can be named.
std::string What(const PortSnapshot& p) {
  if (!p.listItem.empty()) return "playing " + p.listItem;
  if (p.playing) return "playing a file";
  return "";
}

}  // namespace

// Writes the elements in the order kHead left them open: tiles, end of the ports section, boards,
// timeline, JSON, script. The ids port-N, boards, timeline and state are what the script looks up,
// so they must keep their spelling. The script comes last because it reads the state element and
// fills the others as soon as it runs.
std::string PageHtml(const View& view) {
  std::ostringstream out;
  out << kHead;
  for (const PortView& v : view.ports) {
    const PortSnapshot& p = v.port;
    // PortState returns one of a fixed set of plain words, so it goes into the class attribute
    // unescaped; the words, list item and digits are free text and pass through HtmlText. The
    // inner elements match those showPort creates, which finds them again by their class.
    out << "<div class=\"tile s-" << PortState(p) << "\" id=\"port-" << p.port << "\"><h2>Port "
        << p.port << " &middot; board " << p.board << " channel " << p.channel
        << "</h2><div class=\"words\">" << HtmlText(v.words) << "</div><div class=\"what\">"
        << HtmlText(What(p)) << "</div><div class=\"digits\">"
        << (p.digits.empty() ? "" : "digits " + HtmlText(p.digits))
        << "</div><div class=\"time\">for " << Duration(v.secondsInState) << "</div></div>\n";
  }
  // Stands inside the ports section, so the script's showState removes it when it replaces the
  // section's children.
  if (view.ports.empty()) out << "<p>The library is not started.</p>\n";
  out << "</section><aside><h3>Boards</h3><div id=\"boards\">";
  for (const BoardSnapshot& b : view.boards) {
    out << "<div class=\"board\">Board " << b.board << ": " << (b.open ? "running" : "closed")
        << ", " << b.ports << " ports</div>";
  }
  out << "</div><h3>Last events</h3><ol id=\"timeline\">";
  // Walks from the back so that the last record is shown first. The script keeps the same order by
  // reversing the JSON's events and putting live ones on top.
  for (auto e = view.timeline.rbegin(); e != view.timeline.rend(); ++e) {
    char seconds[32];
    // Three decimals, as toFixed(3) gives in the script: 12.3456 becomes 12.346 s. A number too
    // long for the buffer is cut short, not written past its end.
    std::snprintf(seconds, sizeof seconds, "%.3f s ", e->seconds);
    out << "<li><span class=\"t\">" << seconds << "</span>port " << e->port << ' '
        << HtmlText(e->name) << (e->args.empty() ? "" : " " + HtmlText(e->args)) << "</li>";
  }
  // The state again as JSON, for the script to start from (JsonString escapes <, > and &).
  out << "</ol></aside></main>\n<script type=\"application/json\" id=\"state\">" << StatusJson(view)
      << "</script>\n"
      << kScript << "</body></html>\n";
  return out.str();
}

}  // namespace tellan::monitor
