/*
 * Splits each input line into words, picks a handler by the first word and writes the outcome to
 * the shell's output. Commands on the control's members first look the name up and then go through
 * one invoke-and-print step. Events take the opposite path: the sink connected in the constructor
 * prints the event and calls back into the shell, which queues the matching reactions and
 * dispatches them like typed lines. Since a command can fire events while it runs, the queue and a
 * flag keep one reaction from starting inside another.
 */
#include "tools/tellanctl/shell.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "tellansim/script/names.h"
#include "tellansim/script/world_commands.h"
#include "tools/tellanctl/phrase_commands.h"

namespace tellan::ctl {

namespace {

// Prints each event by its name in the control's event interface, as it fires, then hands it on
// to `after` (the shell's reactions).
class PrintingSink final : public DispatchSink {
 public:
  using After = std::function<void(const std::string& name, const std::vector<Variant>& args)>;
  PrintingSink(const std::vector<MemberInfo>& events, std::ostream& out, bool names, After after)
      : events_(events), out_(out), names_(names), after_(std::move(after)) {}

  // The event's line is written and flushed before after_ runs, so whatever the reactions print
  // comes below the event that caused it.
  void Invoke(DISPID dispid, const std::vector<Variant>& args) override {
    const std::string name = NameOf(dispid);
    std::string line = "event " + name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) line += ", ";
      line += FormatValue(args[i]);
    }
    line += ")";
    if (names_) {
      const std::string meaning = EventNames(name, args);
      if (!meaning.empty()) line += " " + meaning;
    }
    out_ << line << "\n" << std::flush;
    after_(name, args);
  }

 private:
  // A dispid missing from the list still gets printed, 7 as "#7". No reaction answers to such a
  // name, as On stores only names taken from the event list.
  std::string NameOf(DISPID dispid) const {
    for (const MemberInfo& m : events_) {
      if (m.dispid == dispid) return m.name;
    }
    return "#" + std::to_string(dispid);
  }

  // Held by reference, like out_: both must outlive the sink.
  const std::vector<MemberInfo>& events_;
  std::ostream& out_;
  bool names_;
  After after_;
};

ShellError Usage(const char* text) {
  return ShellError{E_INVALIDARG, std::string("usage: ") + text};
}

// For these codes InvokeAndPrint adds the argument's position to the text; for other failures
// argErr is not looked at.
bool IsArgumentError(HRESULT hr) {
  return hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL;
}

// The sizes are compared first because std::equal, given just the start of b, would read past a
// shorter b. The casts matter too: tolower is undefined for a negative char.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The argument number a reaction's word stands for ("$2" -> 2), or 0 for any other word.
std::size_t ArgumentNumber(const Word& word) {
  // A quoted "$2" is plain text, and a lone $ has no number.
  if (word.quoted || word.text.size() < 2 || word.text[0] != '$') return 0;
  std::size_t n = 0;
  for (std::size_t i = 1; i < word.text.size(); ++i) {
    const char c = word.text[i];
    // Testing n before it grows keeps it from overflowing however many digits follow: the largest
    // n that can be multiplied is 1000, which gives at most 10009. "$0" also ends as 0, like a
    // word that is no placeholder.
    if (c < '0' || c > '9' || n > 1000) return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// A word as the line would have held the value: a string quoted, anything else in its printed
// form, which reads back as the same value.
Word WordOf(const Variant& value) {
  // The quoted mark keeps a string argument such as 5 a string. The word goes to Dispatch without
  // being split again, so blanks or quotes inside it cannot turn it into several words.
  if (value.Type() == VT_BSTR) return Word{value.Bstr(), true};
  return Word{FormatValue(value), false};
}

// The words of a line put back together, strings quoted again.
std::string Joined(const std::vector<Word>& words, std::size_t from) {
  std::string line;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) line += ' ';
    line += words[i].quoted ? FormatValue(Variant(words[i].text)) : words[i].text;
  }
  return line;
}

}  // namespace

// The sink's callback holds this shell's address, so the connection must end before the shell
// does; the destructor sees to that, and the host must still exist then. Advise is called in the
// body, when the members React uses are already initialized.
Shell::Shell(ControlHost& host, std::ostream& out, ShellOptions options)
    : host_(host), out_(out), options_(options) {
  IDispatchObject& object = host_.Object();
  cookie_ = object.Advise(std::make_shared<PrintingSink>(
      object.EventMembers(), out_, options_.names,
      [this](const std::string& name, const std::vector<Variant>& args) { React(name, args); }));
}

Shell::~Shell() {
  // A cookie of 0 stands for no connection, so there is nothing to undo.
  if (cookie_ != 0) host_.Object().Unadvise(cookie_);
}

bool Shell::Run(std::istream& in) {
  // Lines are read into a buffer of a bounded size: an input without line ends (/dev/zero) is
  // skipped a buffer at a time instead of growing one line for ever.
  std::vector<char> buffer(kMaxLineBytes + 1);
  for (;;) {
    // Looked at between lines: a command already running, or a read waiting for input, is not
    // interrupted.
    if (options_.stop != nullptr && options_.stop->load()) break;
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A last line without a line end sets eof but not fail, so it is still executed; the next
    // getline then fails and the loop ends below.
    if (!in.fail()) {
      // gcount counts the line end that getline took, unless the input ended first.
      Execute(std::string_view(buffer.data(), in.eof() ? got : got - 1));
      continue;
    }
    // A failed read with a full buffer means a line that is too long; with fewer characters it
    // means the input gave no more.
    if (in.bad() || in.eof() || got < kMaxLineBytes) break;
    // The line filled the buffer: say so, skip to its end, and go on with the next line.
    PrintError(ShellError{
        E_INVALIDARG, "a line longer than " + std::to_string(kMaxLineBytes) + " bytes, skipped"});
    out_.flush();
    // The fail flag must go first, or ignore would extract nothing and the rest of the long line
    // would be read as commands.
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  // Reaching the end of the input or being told to stop counts as success.
  return !in.bad();
}

void Shell::Execute(std::string_view line) {
  std::vector<Word> words;
  std::string error;
  if (!SplitWords(line, words, error)) {
    PrintError(ShellError{E_INVALIDARG, error});
  } else if (!words.empty()) {
    Dispatch(words);
  }
  out_.flush();
}

// Typed lines and due reactions both come through here. The built-in words match in exact case and
// win over the control's members, so "get" is the command while "Get" is tried as a method name.
void Shell::Dispatch(const std::vector<Word>& words) {
  if (words[0].quoted) {
    PrintError(ShellError{E_INVALIDARG, "a command starts with a name, not a string"});
  } else if (words[0].text == "get") {
    Get(words);
  } else if (words[0].text == "set") {
    Set(words);
  } else if (words[0].text == "pump") {
    Pump(words);
  } else if (IsWorldCommand(words[0].text)) {
    if (auto failure = host_.WorldCommand(words, out_)) PrintError(*failure);
  } else if (words[0].text == "phrases") {
    if (auto failure = RunPhrasesCommand(words, out_)) PrintError(*failure);
  } else if (words[0].text == "on") {
    On(words);
  } else {
    Call(words);
  }
}

// Checks the event, the placeholders and the limit before storing anything. The command's own name
// is not looked up until the reaction runs, so a misspelled method prints its error at the event,
// not here.
void Shell::On(const std::vector<Word>& words) {
  if (words.size() < 2 || words[1].quoted) return PrintError(Usage("on EVENT [COMMAND ...]"));
  const MemberInfo* event = nullptr;
  for (const MemberInfo& m : host_.Object().EventMembers()) {
    if (SameName(m.name, words[1].text)) event = &m;
  }
  if (event == nullptr) {
    return PrintError(ShellError{DISP_E_UNKNOWNNAME, "Unknown event: " + words[1].text});
  }
  if (words.size() == 2) {
    // Works at the limit as well, since this form returns before the count is checked.
    std::erase_if(reactions_, [&](const Reaction& r) { return r.event == event->name; });
    out_ << "on " << event->name << " -> (none)\n";
    return;
  }
  if (words[2].quoted) {
    return PrintError(ShellError{E_INVALIDARG, "a command starts with a name, not a string"});
  }
  // Pumping from inside an event would run the control's loop within its own dispatch.
  if (words[2].text == "pump") {
    return PrintError(ShellError{E_INVALIDARG, "a reaction cannot pump"});
  }
  for (std::size_t i = 3; i < words.size(); ++i) {
    // For an event with 2 parameters $2 passes, while $3, $0 and $x are refused; a quoted "$x" is
    // ordinary text.
    const std::size_t n = ArgumentNumber(words[i]);
    if (n > event->params.size() ||
        (n == 0 && words[i].text.starts_with('$') && !words[i].quoted)) {
      return PrintError(ShellError{
          E_INVALIDARG, event->name + " has " + std::to_string(event->params.size()) +
                            " argument(s): " + words[i].text + " stands for none of them"});
    }
  }
  if (reactions_.size() >= kMaxReactions) {
    return PrintError(ShellError{E_INVALIDARG, "more than " + std::to_string(kMaxReactions) +
                                                   " reactions; \"on EVENT\" forgets EVENT's"});
  }
  // The event is stored in the control's spelling, which lets React compare names exactly.
  reactions_.push_back(Reaction{event->name, {words.begin() + 2, words.end()}});
  out_ << "on " << event->name << " -> " << Joined(words, 2) << '\n';
}

void Shell::React(const std::string& event, const std::vector<Variant>& args) {
  // Copies of all matching commands are queued before one of them runs, so a reaction that is
  // itself an "on" command can change reactions_ without disturbing this loop.
  for (const Reaction& r : reactions_) {
    if (r.event != event) continue;
    std::vector<Word> command = r.command;
    for (Word& word : command) {
      const std::size_t n = ArgumentNumber(word);
      // If the event came with fewer arguments than declared, the placeholder stays as written.
      if (n > 0 && n <= args.size()) word = WordOf(args[n - 1]);
    }
    dueReactions_.push_back(std::move(command));
  }
  // An event fired by a reaction's command arrives here while the loop below is still active
  // further up the stack. Its reactions stay queued, and that loop runs them after the current
  // command, in the order they came due.
  if (reacting_) return;
  reacting_ = true;
  while (!dueReactions_.empty()) {
    // Taken off the queue before it runs, as the command may fire events that add to the queue.
    const std::vector<Word> command = std::move(dueReactions_.front());
    dueReactions_.pop_front();
    Dispatch(command);
  }
  reacting_ = false;
  out_.flush();
}

bool Shell::Resolve(const Word& word, DISPID& dispid, std::string& name) {
  const IDispatchObject& object = host_.Object();
  // A quoted word is refused as a name without asking the object.
  const HRESULT hr = word.quoted ? DISP_E_UNKNOWNNAME : object.GetIDsOfNames(word.text, dispid);
  if (Failed(hr)) {
    PrintError(ShellError{hr, "Unknown name: " + word.text});
    return false;
  }
  // The typed spelling remains if no listed member has this dispid.
  name = word.text;
  for (const MemberInfo& m : object.Members()) {
    if (m.dispid == dispid) name = m.name;
  }
  return true;
}

void Shell::Call(const std::vector<Word>& words) {
  DISPID dispid = DISPID_UNKNOWN;
  std::string name;
  if (!Resolve(words[0], dispid, name)) return;
  std::vector<Variant> args;
  // All arguments are parsed before the call, so one bad word means the method is not invoked.
  // words[0] is the name, which makes i the argument's number counted from 1.
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto value = ParseValue(words[i]);
    if (!value) {
      PrintError(ShellError{E_INVALIDARG,
                            "argument " + std::to_string(i) + " is not a value: " + words[i].text +
                                " (an integer, a \"string\", true, false or a decimal number)"});
      return;
    }
    args.push_back(std::move(*value));
  }
  InvokeAndPrint(dispid, InvokeKind::kMethod, std::move(args), name, name + " -> ");
}

void Shell::Get(const std::vector<Word>& words) {
  if (words.size() != 2) return PrintError(Usage("get NAME"));
  DISPID dispid = DISPID_UNKNOWN;
  std::string name;
  if (!Resolve(words[1], dispid, name)) return;
  InvokeAndPrint(dispid, InvokeKind::kPropertyGet, {}, name, name + " = ");
}

void Shell::Set(const std::vector<Word>& words) {
  if (words.size() != 3) return PrintError(Usage("set NAME VALUE"));
  DISPID dispid = DISPID_UNKNOWN;
  std::string name;
  if (!Resolve(words[1], dispid, name)) return;
  auto value = ParseValue(words[2]);
  if (!value) {
    return PrintError(ShellError{E_INVALIDARG, "not a value: " + words[2].text});
  }
  // The line shows the value as parsed from the word, not as the member converted or stored it.
  InvokeAndPrint(dispid, InvokeKind::kPropertyPut, {*value}, name, name + " := ", &*value);
}

void Shell::Pump(const std::vector<Word>& words) {
  // A decimal or a quoted number is not a VT_I4 and gets the usage line, as does a negative one.
  const auto value = words.size() == 2 ? ParseValue(words[1]) : std::nullopt;
  if (!value || value->Type() != VT_I4 || value->I4() < 0) {
    return PrintError(Usage("pump MS (milliseconds, 0 or more)"));
  }
  if (auto failure = host_.Pump(value->I4())) PrintError(*failure);
}

void Shell::PrintError(const ShellError& error) { out_ << ErrorLine(error) << '\n'; }

void Shell::InvokeAndPrint(DISPID dispid, InvokeKind kind, std::vector<Variant> args,
                           const std::string& name, const std::string& prefix,
                           const Variant* shown) {
  // Events fired during this call print at once, and so do their reactions when none is running
  // yet; their lines therefore stand above this command's own result.
  const InvokeResult result = host_.Object().Invoke(dispid, kind, args);
  if (result.ok()) {
    const Variant& value = shown ? *shown : result.value;
    out_ << prefix << FormatValue(value);
    const std::string meaning = options_.names ? ResultName(name, value) : "";
    if (!meaning.empty()) out_ << ' ' << meaning;
    out_ << '\n';
    const std::string advice = kind == InvokeKind::kMethod ? Advice(name, value) : "";
    if (!advice.empty() && options_.advice != nullptr) {
      // Flushed first so that the result comes before the advice when both streams end up in the
      // same place.
      out_.flush();
      *options_.advice << "tellanctl: " << advice << '\n' << std::flush;
    }
    return;
  }
  std::string text = result.ErrorText();
  // Only a method has argument positions worth naming; a property write has one value.
  if (kind == InvokeKind::kMethod && IsArgumentError(result.hr)) {
    // argErr counts from 0: an argErr of 0 prints as "(argument 1)", the same counting Call uses.
    text += " (argument " + std::to_string(result.argErr + 1) + ")";
  }
  PrintError(ShellError{result.ErrorCode(), text});
}

}  // namespace tellan::ctl
