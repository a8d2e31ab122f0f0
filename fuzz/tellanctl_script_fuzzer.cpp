// tellanctl's script reader on any lines: words split or the line is refused with a reason; every
// value prints back in a form that reads as the same value; and the shell runs each line against
// the control (on a simulated runtime with no boards, so nothing starts) and answers every line
// with a result or an error, never a crash. The conversions, which need no started library, are
// given empty paths so no file is touched.
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellansim/kit/sim_driver_kit.h"
#include "tellansim/kit/sim_world.h"
#include "tellansim/script/script_words.h"
#include "tellansim/script/world_commands.h"
#include "tools/tellanctl/control_host.h"
#include "tools/tellanctl/shell.h"

namespace {

using tellan::Variant;

class SilentUi final : public tellan::UiHost {
 public:
  void MessageBox(const std::string&, const std::string&) override {}
  void SetCursor(tellan::CursorShape) override {}
  void ShowAboutBox(const tellan::DialogContent&) override {}
  void ShowPropertyPage(const tellan::DialogContent&) override {}
};

tellan::ControlEnvironment Environment() {
  tellan::ControlEnvironment env = tellan::ControlEnvironment::Simulated();
  env.ui = std::make_shared<SilentUi>();
  env.kitFactory = [] {
    return std::make_unique<tellan::sim::SimDriverKit>(
        std::make_shared<tellan::sim::SimWorld>(tellan::sim::Installation{{}, {}}));
  };
  return env;
}

// The control, except that the conversions get empty paths.
class GuardedControl final : public tellan::IDispatchObject {
 public:
  GuardedControl() {
    for (const char* name : {"Sig2Wave", "Wave2Sig", "WaveToGsm", "GsmToWave"}) {
      tellan::DISPID id = 0;
      FUZZ_CHECK(control_.GetIDsOfNames(name, id) == tellan::S_OK);
      conversions_.insert(id);
    }
  }
  using IDispatchObject::Invoke;
  tellan::InvokeResult Invoke(tellan::DISPID dispid, tellan::InvokeKind kind,
                              std::vector<Variant>& args) override {
    if (conversions_.count(dispid) != 0) {
      for (Variant& arg : args) {
        if (arg.Type() == tellan::VT_BSTR) arg = Variant(std::string());
      }
    }
    return control_.Invoke(dispid, kind, args);
  }
  tellan::HRESULT GetIDsOfNames(std::string_view name, tellan::DISPID& dispid) const override {
    return control_.GetIDsOfNames(name, dispid);
  }
  const std::vector<tellan::MemberInfo>& Members() const override { return control_.Members(); }
  const std::vector<tellan::MemberInfo>& EventMembers() const override {
    return control_.EventMembers();
  }
  std::uint32_t Advise(std::shared_ptr<tellan::DispatchSink> sink) override {
    return control_.Advise(std::move(sink));
  }
  bool Unadvise(std::uint32_t cookie) override { return control_.Unadvise(cookie); }
  tellan::CTellanLib200Ctrl& control() { return control_; }

 private:
  tellan::CTellanLib200Ctrl control_{Environment()};
  std::set<tellan::DISPID> conversions_;
};

class Host final : public tellan::ctl::ControlHost {
 public:
  tellan::IDispatchObject& Object() override { return object_; }
  std::optional<tellan::ctl::ShellError> Pump(std::int32_t milliseconds) override {
    // A short while is enough to deliver what is due; the shell's own checks are what matter.
    object_.control().Loop().RunFor(std::chrono::milliseconds(std::min(milliseconds, 20)));
    return std::nullopt;
  }
  std::optional<tellan::ctl::ShellError> WorldCommand(const std::vector<tellan::ctl::Word>& words,
                                                      std::ostream& out) override {
    return tellan::ctl::RunWorldCommand(nullptr, words, out);
  }

 private:
  GuardedControl object_;
};

// A value that printed and read back is the same value (NaN and infinities have no printed
// form that reads back, and integers beyond 32 bits come back as what they are, doubles).
void CheckRoundTrip(const Variant& value) {
  if (value.Type() == tellan::VT_R8 && !std::isfinite(value.R8())) return;
  std::vector<tellan::ctl::Word> words;
  std::string error;
  const std::string printed = tellan::ctl::FormatValue(value);
  FUZZ_CHECK(tellan::ctl::SplitWords(printed, words, error));
  FUZZ_CHECK(words.size() == 1);
  const std::optional<Variant> back = tellan::ctl::ParseValue(words[0]);
  FUZZ_CHECK(back && back->Type() == value.Type() && *back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  static std::ostringstream sink;
  static tellan::ctl::Shell shell(host, sink);

  std::string_view text = tellan::fuzz::AsText(data, size);
  int lines = 0;
  while (!text.empty() && lines++ < 16) {
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);

    std::vector<tellan::ctl::Word> words;
    std::string error;
    if (tellan::ctl::SplitWords(line, words, error)) {
      for (const tellan::ctl::Word& word : words) {
        if (const std::optional<Variant> value = tellan::ctl::ParseValue(word))
          CheckRoundTrip(*value);
      }
    } else {
      FUZZ_CHECK(!error.empty());
    }
    sink.str(std::string());
    shell.Execute(line);
  }
  return 0;
}
