/*
 * Prints the --help text in one pass over the given stream. The usage line and the hand-written
 * command and option text come first, then the methods, properties and events read from the
 * control's own tables, then the enumerations and the meaning of method results. PrintMembers
 * writes each of the three tables, picking one kind of member out of the list it is given. A new
 * method, property or event therefore appears by itself once it is in the control's tables, while
 * the prose has to be edited by hand.
 */
#include "tools/tellanctl/help.h"

#include <cstdio>

#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/script/names.h"

namespace tellan::ctl {

namespace {

// A raw string, sent to the stream as it stands: quotes and backslashes such as \" print
// literally, so none may be escaped here. It opens with a newline, which leaves a blank line after
// the usage line, and ends with one, so the next heading starts on a line of its own. Nothing
// checks this text against the code. The options, the file argument and exit statuses 1 and 2
// mirror what main() does, so a change there needs one here, and often in kUsageLine too.
constexpr const char* kCommands = R"TEXT(
Reads commands, one per line, from FILE or standard input ('#' starts a comment) and runs them
on the TellanLib200 control:
  NAME [ARG ...]   invoke method NAME         prints "NAME -> VALUE" ("NAME -> (nothing)" if void)
  get NAME         read property NAME         prints "NAME = VALUE"
  set NAME VALUE   write property NAME        prints "NAME := VALUE"
  pump MS          run the control thread's message loop for MS ms (virtual ms in the simulated
                   runtime); every event fired prints as "event OnName(ARG, ARG)"
  line PORT ring [COUNT]       the far end of a port on the simulated boards (--direct only):
  line PORT digits STRING      ring bursts, digits and any card event as the card's events
  line PORT event CODE [DATA]  ("quoted" when they hold '#'), digits keyed into the far end's
  line PORT press STRING [--dtmf|--mf|--pulse]
  line PORT send FILE          sound, sound sent from a WAV of 8 kHz 16-bit mono, what the
  line PORT capture FILE       channel has played so far written as a WAV, the far end of the
  line PORT hangup             port's call hanging up, and the line's mode: scripted (only
  line PORT mode scripted|exchange  injected events reach the card) or served by the virtual
                               exchange with the card's DSP listening; each prints what it did
  line PORT echo on|off [DELAY_MS] [LOSS_DB]
                   the line's hybrid echo of what the channel plays (0-28 ms, 0-60 dB; what is
                   not given stays as it was, 8 ms and 6 dB at first)
  card PORT        what the card side holds for the port's channel (--direct only): hook,
                   detector switches and settings, then its last 32 commands, oldest first,
                   as "command 0xHHHH W1 W2 ..."
  phone NUMBER answer-after N [FILE] | speak FILE | busy | fax | silent | remove
                   a far-end phone of the virtual exchange (--direct only) that the ports can
                   dial: answers at the end of its N-th ring saying FILE (a short greeting
                   without one), answers at once saying FILE and hangs up, is busy, is a fax
                   machine (answers with its 2100 Hz tone), never answers, or is gone
  call PORT [--caller-id DIGITS] [--dtmf|--mf] [--from NUMBER] [--say FILE] [--fax]
                   an outside caller rings the port (--direct only), its identification sent
                   before the first ring: DTMF "A" DIGITS "C" (the library drops the first two
                   characters) or MFP DIGITS "#"; once answered it says FILE or, as a fax,
                   sends its 1100 Hz calling tone
  exchange         the numbering plan (port P is number 200+P), the phones and the calls
  exchange PORT caller-id dtmf|mf|none
                   the identification the port gets on calls from other ports
  phrases KIND VALUE [MASK]    the phrase names a value is said with (no board needed); KIND
                   is cardinal, currency, number, time or date (date needs MASK: d/m/y, d/m,
                   m/d/y or m/d); prints "phrases -> NAME|NAME|..." or "phrases -> (none)"
  phrases missing DIR [wav|sig]  each phrase of the stock's set that DIR has no file for, as
                   "missing NAME", then "phrases -> N missing"
  on EVENT COMMAND ...  from now on, whenever EVENT fires, run COMMAND (any line but pump) right
                   after the event's line, $1, $2, ... standing for the event's arguments;
                   prints "on EVENT -> COMMAND" ("on EVENT" alone forgets EVENT's reactions).
                   An IVR in a script: "on OnAfterPickUp PlayCardinal $1 "42" "" 0" speaks on
                   every answered call, "on OnLineOff HangUp $1" hangs up when the caller does
ARG / VALUE: integers (decimal or 0x hex), "double-quoted strings" with \" and \\ escapes,
true / false, decimal numbers with a point, arrays of 16-bit integers as [128, 5, -6] (GetSamples
answers one, PutSamples takes one). Values print in the same forms.
A failure prints "error 0xHHHHHHHH DESCRIPTION" and the shell goes on with the next line (a
line longer than 64 KiB is one, skipped to its end).
With names (--names; on when the output is a terminal), each line is followed by what its numbers
mean: "event OnCallStateChange(5, 9) csDialing", "event OnDigitDetected(2, 52) '4'" (the
digit's character code), "StartTellanLib -> 99 started", "get CardType" -> "CardType = 1
ctTBPCI". Scripts that parse the lines use --no-names (the default when the output is no
terminal). The enumerations are listed at the end of this text.

A first call, on the simulated boards (tellanctl --direct --runtime=simulated):
  set CardType 1        the four-line box boards (0, the ISA model, is refused by the start)
  StartTellanLib        -> 99
  IdleSettings 1 true 1 0 true false 0 1000 99 ""
  IdleStart 1           port 1 answers on the first ring by itself
  call 1 --caller-id 1234
  pump 5000             event OnCallerID(1, "1234"), OnRingDetected(1), OnAfterPickUp(1)
Caller identification: the caller's number is sent before the first ring, and the library reads
it only on a port that watches the line before it answers: IdleSettings PORT ... with
WatchTrunkBefore (its 5th argument) true and Format (its 7th) the sending's WatchType (0 wtDTMF,
1 wtMFP), then IdleStart PORT; OnCallerID(PORT, "NUMBER") comes before OnRingDetected.

Options:
  --names, --no-names
                    the names of enumeration values and codes after the lines, or not
  --direct          construct the control in-process instead of creating it by its ProgID
                    "TELLANLIB200.TellanLib200Ctrl.1" through the registry
                    ($XDG_DATA_HOME/tellan/registry; register it with tellanreg)
  --monitor ADDR    serve the ports' live page, /metrics and /status.json on ADDR (PORT or
                    HOST:PORT, host 127.0.0.1 unless given); implies --direct
  --runtime=simulated|real
                    virtual time (deterministic; pump advances it) or the wall clock; without
                    it the environment variable TELLAN_RUNTIME decides (default real)
  --sip FILE        real calls: a SIP trunk behind the boards' lines, configured by FILE
                    (see the README, "Real calls over SIP"); the wall clock only
  --help            this text
Environment:
  TELLAN_RUNTIME    "simulated": a control that is given no runtime (one created through the
                    registry, or --direct without --runtime) runs on the virtual clock
  TELLAN_SIP        the SIP trunk's configuration file, as --sip gives it
  TELLAN_SIM_BOARDS the simulated boards in scan order (default 9080,9080,9050: two four-line
                    box boards and one single-line board)
  XDG_DATA_HOME     the registry is $XDG_DATA_HOME/tellan/registry (default ~/.local/share)
Examples:
  tellanctl --direct --runtime=simulated scripts/demo.tlc
  echo 'phrases currency 12,50' | tellanctl --direct
Signals: on the wall clock with a SIP trunk in the process (--direct with --sip or TELLAN_SIP),
SIGTERM stops the run gently: the trunk answers new calls and OPTIONS with 503, the calls in
progress end by themselves (those still up after the file's drain-limit, 120 s unless set, are
hung up), then the pump in progress returns and tellanctl exits without reading further lines.
Otherwise SIGTERM ends it at once, as SIGINT always does.
Exit status: 0 when the input was read to its end (whatever the commands answered) or a SIGTERM
stopped it, 1 when the input cannot be read or the control cannot be created, 2 on bad usage.
)TEXT";

// Writes one section: a blank line, the title, then a line for each member of the wanted kind, in
// the order the list holds them. The title is printed even when no member matches. Events are
// asked for as kMethod, so an entry of another kind in the event list would be left out without
// notice.
void PrintMembers(std::ostream& out, const char* title, const std::vector<MemberInfo>& members,
                  MemberKind kind) {
  out << '\n' << title << ":\n";
  for (const MemberInfo& m : members) {
    // The dispatch table holds methods and properties together, so the same list is walked once
    // for each section and this test separates them.
    if (m.kind != kind) continue;
    // Room for the widest 32-bit value: "-2147483648" takes 11 characters, the two spaces and the
    // terminating null make 14. A wider format needs a larger buffer, or snprintf cuts the text
    // short.
    char id[16];
    // Right-aligns the id in six columns so that the descriptions line up: 12 becomes four spaces,
    // "12" and two spaces. The cast is needed because %d reads an int from the variadic arguments,
    // whatever type dispid has. Formatting outside the stream also keeps the column independent of
    // any flags set on `out`.
    std::snprintf(id, sizeof id, "%6d  ", static_cast<int>(m.dispid));
    out << id << DescribeMember(m) << '\n';
  }
}

}  // namespace

// main() calls this as soon as it meets --help or -h among the arguments and then returns 0, so it
// runs before the input file is opened or a host is made. Options after --help are not looked at,
// but a bad one before it has already ended the run with a usage error.
void PrintHelp(std::ostream& out) {
  // kUsageLine is the same text that main() prints for a bad command line, so the two cannot drift
  // apart.
  out << kUsageLine << kCommands;
  // The dispatch map belongs to the class, so methods and properties are listed without
  // constructing a control; only the events below need an object.
  const auto& members = CTellanLib200Ctrl::DispatchMap().Members();
  PrintMembers(out, "Methods (DISPID, result, parameters)", members, MemberKind::kMethod);
  PrintMembers(out, "Properties (DISPID, type)", members, MemberKind::kProperty);
  // The event interface is listed by a control; a simulated one starts nothing.
  const CTellanLib200Ctrl ctrl(ControlEnvironment::Simulated());
  // The control is given the simulated environment explicitly, so TELLAN_RUNTIME does not choose
  // the runtime for it. It lives until the end of this function, which covers the use of its event
  // list here.
  PrintMembers(out, "Events (DISPID, parameters)", ctrl.EventMembers(), MemberKind::kMethod);
  // The command text above promises that the enumerations are listed at the end, so this section
  // has to stay behind the member tables.
  out << "\nEnumerations (the values a short parameter, property or event argument takes):\n";
  PrintEnums(out);
  // Written by hand, like the command text, so it must follow the methods when their results
  // change. The same number can mean different things: 3 is "library not started or no such port"
  // for most methods but "no board of the CardType found" for StartTellanLib, and 1 is a bad
  // argument in general but "already started" there.
  out << "Method results: 0 done (a command was queued), 3 library not started or no such port, 1\n"
         "a bad argument or nothing to do, others per method; StartTellanLib, ShutdownTellanLib\n"
         "and RestartCard answer 99 on success (StartTellanLib: 1 already started, 2 CardType is\n"
         "the unsupported ISA model, 3 no board of the CardType found).\n";
}

}  // namespace tellan::ctl
