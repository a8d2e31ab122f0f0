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
//   every event, whenever it fires           -> "event OnName(ARG, ARG)"
//   any failure                              -> "error 0xHHHHHHHH DESCRIPTION", and on to the
//                                               next line
// NAME is matched without regard to case and printed as the control spells it. Arguments go to
// the member as parsed (script_words.h) and are converted by the dispatch table's own coercion,
// so a short given 70000 prints the overflow error. For an argument the member cannot take the
// description names it: "Overflow (argument 1)". Lines the shell cannot read print
// E_INVALIDARG (0x80070057) with the reason.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tellanctl/control_host.h"

namespace tellan::ctl {

class Shell {
 public:
  // Connects an event sink to the host's object for the shell's lifetime.
  Shell(ControlHost& host, std::ostream& out);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // One line: a command, a comment or nothing.
  void Execute(std::string_view line);
  // Every line of `in`. False when reading failed (not at the end of the input).
  bool Run(std::istream& in);

 private:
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
                      const std::string& prefix, const Variant* shown = nullptr);

  ControlHost& host_;
  std::ostream& out_;
  std::uint32_t cookie_ = 0;
};

}  // namespace tellan::ctl
