#pragma once
// Shell: runs tellanctl commands, one line at a time, against a ControlHost and prints what
// happened. The grammar (kept stable; scripts and end-to-end checks rely on it):
//
//   NAME [ARG ...]   invoke method NAME      -> "NAME -> VALUE"  ("NAME -> (nothing)" when void)
//   get NAME         read property NAME      -> "NAME = VALUE"
//   set NAME VALUE   write property NAME     -> "NAME := VALUE"  (the value as passed)
//   pump MS          run the control thread's message loop for MS ms; events print meanwhile
//   line PORT ...    the far end of a port   (the simulated world; world_commands.h)
//   card PORT        the card side of a port
//   phrases ...      the speaking rules and the phrase stock (phrase_commands.h)
//   on EVENT COMMAND from now on, whenever EVENT fires, run COMMAND (any line but pump) after the
//                    event's line, $1, $2, ... standing for the event's arguments
//                                            -> "on EVENT -> COMMAND"; "on EVENT" alone forgets
//                                               EVENT's reactions -> "on EVENT -> (none)"
//   every event, whenever it fires           -> "event OnName(ARG, ARG)"
//   any failure                              -> "error 0xHHHHHHHH DESCRIPTION", and on to the
//                                               next line
// With names on (ShellOptions), the lines above get what their numbers mean after them, one blank
// apart: "event OnCallStateChange(5, 9) csDialing", "StartTellanLib -> 99 started" (names.h);
// scripts that parse the lines turn them off. NAME is matched without regard to case and printed
// as the control spells it. Arguments go to
// the member as parsed (script_words.h) and are converted by the dispatch table's own coercion,
// so a short given 70000 prints the overflow error. For an argument the member cannot take the
// description names it: "Overflow (argument 1)". Lines the shell cannot read print
// E_INVALIDARG (0x80070057) with the reason, and so does a line longer than kMaxLineBytes, which
// is skipped to its end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

// The longest line the shell reads (a PutSamples line of 160 samples takes about 1 KB).
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// The most reactions ("on EVENT COMMAND") a shell keeps: an IVR needs a handful, and a script
// that keeps adding them must not grow the shell, and the work of every event, without end.
inline constexpr std::size_t kMaxReactions = 100;

struct ShellOptions {
  bool names = false;  // the names of enumeration values and codes after the lines
  // Where advice in English goes (StartTellanLib refusing the ISA CardType); null: nowhere.
  std::ostream* advice = nullptr;
  // Once true, Run reads no further line (the process was told to stop); null: never.
  const std::atomic<bool>* stop = nullptr;
};

class Shell {
 public:
  // Connects an event sink to the host's object for the shell's lifetime.
  Shell(ControlHost& host, std::ostream& out, ShellOptions options = {});
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // One line: a command, a comment or nothing.
  void Execute(std::string_view line);
  // Every line of `in`. False when reading failed (not at the end of the input).
  bool Run(std::istream& in);

 private:
  // The command of a line split into words.
  void Dispatch(const std::vector<Word>& words);
  void On(const std::vector<Word>& words);
  // Runs the reactions to an event that has just fired and been printed.
  void React(const std::string& event, const std::vector<Variant>& args);
  void Call(const std::vector<Word>& words);
  void Get(const std::vector<Word>& words);
  void Set(const std::vector<Word>& words);
  void Pump(const std::vector<Word>& words);
  // The control's own spelling of a name; false (and the error printed) when it has none.
  bool Resolve(const Word& word, DISPID& dispid, std::string& name);
  void PrintError(const ShellError& error);
  // Invokes the member and prints `prefix` and the result (or `shown`, the value written), or
  // the error.
  void InvokeAndPrint(DISPID dispid, InvokeKind kind, std::vector<Variant> args,
                      const std::string& name, const std::string& prefix,
                      const Variant* shown = nullptr);

  struct Reaction {
    std::string event;  // as the control spells it
    std::vector<Word> command;
  };

  ControlHost& host_;
  std::ostream& out_;
  ShellOptions options_;
  std::uint32_t cookie_ = 0;
  std::vector<Reaction> reactions_;  // in the order given
  // Reactions due but not run yet: those of events that a reaction's own command fires wait for
  // it to finish, so reactions never nest.
  std::deque<std::vector<Word>> dueReactions_;
  bool reacting_ = false;
};

}  // namespace tellan::ctl
