#include "tools/tellanctl/shell.h"

#include <cstdio>
#include <limits>
#include <string>

#include "tellansim/script/names.h"
#include "tellansim/script/world_commands.h"
#include "tools/tellanctl/phrase_commands.h"

namespace tellan::ctl {

namespace {

// Prints each event by its name in the control's event interface, as it fires.
class PrintingSink final : public DispatchSink {
 public:
  PrintingSink(const std::vector<MemberInfo>& events, std::ostream& out, bool names)
      : events_(events), out_(out), names_(names) {}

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
  }

 private:
  std::string NameOf(DISPID dispid) const {
    for (const MemberInfo& m : events_) {
      if (m.dispid == dispid) return m.name;
    }
    return "#" + std::to_string(dispid);
  }

  const std::vector<MemberInfo>& events_;
  std::ostream& out_;
  bool names_;
};

ShellError Usage(const char* text) {
  return ShellError{E_INVALIDARG, std::string("usage: ") + text};
}

bool IsArgumentError(HRESULT hr) {
  return hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL;
}

}  // namespace

Shell::Shell(ControlHost& host, std::ostream& out, ShellOptions options)
    : host_(host), out_(out), options_(options) {
  IDispatchObject& object = host_.Object();
  cookie_ =
      object.Advise(std::make_shared<PrintingSink>(object.EventMembers(), out_, options_.names));
}

Shell::~Shell() {
  if (cookie_ != 0) host_.Object().Unadvise(cookie_);
}

bool Shell::Run(std::istream& in) {
  // Lines are read into a buffer of a bounded size: an input without line ends (/dev/zero) is
  // skipped a buffer at a time instead of growing one line for ever.
  std::vector<char> buffer(kMaxLineBytes + 1);
  for (;;) {
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!in.fail()) {
      // gcount counts the line end that getline took, unless the input ended first.
      Execute(std::string_view(buffer.data(), in.eof() ? got : got - 1));
      continue;
    }
    if (in.bad() || in.eof() || got < kMaxLineBytes) break;
    // The line filled the buffer: say so, skip to its end, and go on with the next line.
    PrintError(ShellError{
        E_INVALIDARG, "a line longer than " + std::to_string(kMaxLineBytes) + " bytes, skipped"});
    out_.flush();
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return !in.bad();
}

void Shell::Execute(std::string_view line) {
  std::vector<Word> words;
  std::string error;
  if (!SplitWords(line, words, error)) {
    PrintError(ShellError{E_INVALIDARG, error});
  } else if (words.empty()) {
    return;
  } else if (words[0].quoted) {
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
  } else {
    Call(words);
  }
  out_.flush();
}

bool Shell::Resolve(const Word& word, DISPID& dispid, std::string& name) {
  const IDispatchObject& object = host_.Object();
  const HRESULT hr = word.quoted ? DISP_E_UNKNOWNNAME : object.GetIDsOfNames(word.text, dispid);
  if (Failed(hr)) {
    PrintError(ShellError{hr, "Unknown name: " + word.text});
    return false;
  }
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
  InvokeAndPrint(dispid, InvokeKind::kPropertyPut, {*value}, name, name + " := ", &*value);
}

void Shell::Pump(const std::vector<Word>& words) {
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
  const InvokeResult result = host_.Object().Invoke(dispid, kind, args);
  if (result.ok()) {
    const Variant& value = shown ? *shown : result.value;
    out_ << prefix << FormatValue(value);
    const std::string meaning = options_.names ? ResultName(name, value) : "";
    if (!meaning.empty()) out_ << ' ' << meaning;
    out_ << '\n';
    const std::string advice = kind == InvokeKind::kMethod ? Advice(name, value) : "";
    if (!advice.empty() && options_.advice != nullptr) {
      out_.flush();
      *options_.advice << "tellanctl: " << advice << '\n' << std::flush;
    }
    return;
  }
  std::string text = result.ErrorText();
  // Only a method has argument positions worth naming; a property write has one value.
  if (kind == InvokeKind::kMethod && IsArgumentError(result.hr)) {
    text += " (argument " + std::to_string(result.argErr + 1) + ")";
  }
  PrintError(ShellError{result.ErrorCode(), text});
}

}  // namespace tellan::ctl
