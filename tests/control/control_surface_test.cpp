// The control as automation clients see it before any start: its members by DISPID and by name,
// the failed entry checks, its properties and their errors, persistence and events by DISPID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/property_bag.h"
#include "tellanlib200/control/design_extent.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"

namespace tellan {
namespace {

// A UI host that remembers what the control showed.
class RecordingUi : public UiHost {
 public:
  // Joins caption and text with a bar so that one comparison covers both, as the refused start
  // does with "Aviso|" plus its text.
  void MessageBox(const std::string& text, const std::string& caption) override {
    boxes.push_back(caption + "|" + text);
  }
  void SetCursor(CursorShape shape) override { cursors.push_back(shape); }
  // Both kinds of dialog go into the same list in call order, so a test tells the About box from
  // the property page only by position.
  void ShowAboutBox(const DialogContent& about) override { dialogs.push_back(about); }
  void ShowPropertyPage(const DialogContent& page) override { dialogs.push_back(page); }
  std::vector<std::string> boxes;
  std::vector<CursorShape> cursors;
  std::vector<DialogContent> dialogs;
};

// Gives each test its own control and the UI host behind it. Nothing here starts the control, so a
// test sees the state before start unless it calls StartTellanLib itself.
class ControlTest : public ::testing::Test {
 protected:
  ControlTest() : ui(std::make_shared<RecordingUi>()), ctrl(MakeEnv(ui)) {}
  static ControlEnvironment MakeEnv(std::shared_ptr<RecordingUi> ui) {
    // Only the UI host is replaced; the rest of the simulated environment stays as it comes. The
    // test and the environment share the host, so what the control shows can be read back through
    // `ui`.
    ControlEnvironment env = ControlEnvironment::Simulated();
    env.ui = ui;
    return env;
  }
  Variant Get(const char* name) { return GetProperty(ctrl, name); }
  // Returns the whole result instead of throwing, so a test can look at the HRESULT, error code
  // and text of a refused write. PutProperty reports the same kind of refusal as an
  // AutomationError.
  InvokeResult Put(DISPID id, Variant v) {
    std::vector<Variant> args{std::move(v)};
    return ctrl.Invoke(id, InvokeKind::kPropertyPut, args);
  }

  // Must stay declared before `ctrl`: members are initialised in declaration order, and the
  // control's environment is built from this pointer.
  std::shared_ptr<RecordingUi> ui;
  CTellanLib200Ctrl ctrl;
};

// Arguments of the right types for any member: port 1, empty strings, zeros.
std::vector<Variant> PlausibleArguments(const MemberInfo& m) {
  std::vector<Variant> args;
  // Adds one argument per declared parameter, in order, so count and types fit the member.
  // Parameters of type I2, BSTR, I4 give 1, "", 1; numbers are 1 and only booleans are false.
  for (VARTYPE t : m.params) {
    switch (t) {
      case VT_I2: args.emplace_back(static_cast<int16_t>(1)); break;
      case VT_I4: args.emplace_back(static_cast<int32_t>(1)); break;
      case VT_R8: args.emplace_back(1.0); break;
      case VT_BSTR: args.emplace_back(std::string()); break;
      case VT_BOOL: args.emplace_back(false); break;
      // A type not listed still gets a default Variant, which keeps the later arguments in their
      // places.
      default: args.emplace_back(); break;
    }
  }
  return args;
}

// Ties four things together for each row: the name resolves to the DISPID, the DISPID is in the
// dispatch map, the call itself succeeds, and its return value is the row's failure code. A failed
// entry check is thus an ordinary return value, not an automation error.
TEST_F(ControlTest, EveryMethodWithAnEntryCheckFailsItBeforeStart) {
  struct Row {
    DISPID id;
    const char* name;
    int16_t failed;
  };
  // The included text lands inside the braces, so each of its entries must be a Row initialiser:
  // DISPID, name, then the value returned when the check fails.
  const Row rows[] = {
#include "checked_methods.inc"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DISPID byName = 0;
    ASSERT_EQ(ctrl.GetIDsOfNames(r.name, byName), S_OK);
    EXPECT_EQ(byName, r.id);
    const MemberInfo* m = CTellanLib200Ctrl::DispatchMap().Find(r.id);
    // Has to stop the test here, because the next line dereferences the pointer.
    ASSERT_NE(m, nullptr);
    std::vector<Variant> args = PlausibleArguments(*m);
    InvokeResult res = ctrl.Invoke(r.id, InvokeKind::kMethod, args);
    ASSERT_TRUE(res.ok()) << res.ErrorText();
    EXPECT_EQ(res.value.I2(), r.failed);
  }
}

TEST_F(ControlTest, SurfaceHasEveryDispidOnceAndNamesAnyCase) {
  const auto& members = CTellanLib200Ctrl::DispatchMap().Members();
  int methods = 0, properties = 0;
  // Both operands are int variables, so the conditional yields the variable itself and the
  // increment hits one of the two counters. Anything that is not a method counts as a property.
  for (const MemberInfo& m : members) (m.kind == MemberKind::kMethod ? methods : properties)++;
  EXPECT_EQ(properties, 15);
  // 16 to 120 is 105 numbers; less 45 and 46 that is 103, and the About box makes 104. Adding or
  // removing a method means changing this count.
  EXPECT_EQ(methods, 104);  // DISPIDs 16..120 without 45 and 46, and the About box
  DISPID id = 0;
  EXPECT_EQ(ctrl.GetIDsOfNames("playcardinal", id), S_OK);
  EXPECT_EQ(id, 83);
  EXPECT_EQ(ctrl.GetIDsOfNames("ABOUTBOX", id), S_OK);
  EXPECT_EQ(id, DISPID_ABOUTBOX);
  EXPECT_EQ(ctrl.GetIDsOfNames("NoSuchMethod", id), DISP_E_UNKNOWNNAME);
  std::vector<Variant> none;
  // The two gaps in the numbering must be reported as unknown members, not reach a neighbouring
  // method.
  EXPECT_EQ(ctrl.Invoke(45, InvokeKind::kMethod, none).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(ctrl.Invoke(46, InvokeKind::kMethod, none).hr, DISP_E_MEMBERNOTFOUND);
}

TEST_F(ControlTest, PlayCardinalTakesAThirtyTwoBitPauseThroughInvoke) {
  // 100000 does not fit in 16 bits; cut down it would become -31072, so the pause has to travel as
  // a 32-bit value.
  std::vector<Variant> args{Variant(static_cast<int16_t>(1)), Variant("12"), Variant(""),
                            Variant(static_cast<int32_t>(100000))};
  InvokeResult res = ctrl.Invoke(83, InvokeKind::kMethod, args);
  ASSERT_TRUE(res.ok()) << res.ErrorText();
  // The 3 is the method's own result on a control that was not started; what matters here is that
  // the arguments got through to it.
  EXPECT_EQ(res.value.I2(), 3);
  // A 16-bit parameter refuses the same value.
  std::vector<Variant> number{Variant(static_cast<int16_t>(1)), Variant("12"), Variant(""),
                              Variant(static_cast<int32_t>(100000))};
  EXPECT_TRUE(ctrl.Invoke(66, InvokeKind::kMethod, number).ok());  // PlayNumber's is a long
  std::vector<Variant> pickUp{Variant(static_cast<int32_t>(70000)), Variant(0)};
  // The port is a 16-bit parameter, so 70000 must be refused. Cutting it silently would turn it
  // into 4464 and call the method for another port.
  EXPECT_EQ(ctrl.Invoke(18, InvokeKind::kMethod, pickUp).hr, DISP_E_OVERFLOW);
}

// The ten persistent properties among these appear again in kPersistentDefaults; a changed default
// has to be changed in both places.
TEST_F(ControlTest, NewControlReadsItsDefaults) {
  EXPECT_EQ(Get("CardType").I2(), 0);
  EXPECT_EQ(Get("DialType").I2(), 1);
  EXPECT_EQ(Get("DelayComma").I2(), 1000);
  EXPECT_EQ(Get("DelayDot").I2(), 1000);
  EXPECT_EQ(Get("DelaySemicolon").I2(), 1000);
  EXPECT_TRUE(Get("AutoClearDigits").Bool());
  EXPECT_EQ(Get("FileFormat").I2(), 0);
  EXPECT_EQ(Get("StockSigPath").Bstr(), "./");
  EXPECT_FALSE(Get("ForcePlay").Bool());
  EXPECT_EQ(Get("ConfigFile").Bstr(), "tellanlib.ini");
  EXPECT_FALSE(Get("DriverEnabled").Bool());
  EXPECT_EQ(Get("CardsCount").I2(), 0);
  EXPECT_EQ(Get("PortsCount").I2(), 0);
}

TEST_F(ControlTest, ReadOnlyPropertiesRefuseWritesAndKeepTheirValue) {
  for (DISPID id : {8, 12, 15}) {
    InvokeResult res = Put(id, Variant(static_cast<int16_t>(5)));
    // The refusal comes in two layers: the HRESULT only says that an exception was raised, and the
    // error code inside it gives the reason.
    EXPECT_EQ(res.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(res.ErrorCode(), CTL_E_SETNOTSUPPORTED);
  }
  EXPECT_EQ(Get("PortsCount").I2(), 0);
  EXPECT_FALSE(Get("DriverEnabled").Bool());
}

TEST_F(ControlTest, DelayPropertiesAcceptOnlyTheirRange) {
  struct Case {
    int32_t value;
    bool accepted;
  };
  for (DISPID id : {9, 10, 11}) {
    // Takes both ends of the range and the value just beyond each, so an off-by-one in either
    // comparison shows up.
    for (Case c : {Case{100, true}, Case{32000, true}, Case{99, false}, Case{32001, false},
                   Case{-1, false}, Case{0, false}}) {
      SCOPED_TRACE(testing::Message() << id << " " << c.value);
      // Each case starts from 500, which is none of the case values. A refused write must leave it
      // there, and an accepted one cannot pass on a value left by the case before.
      ASSERT_TRUE(Put(id, Variant(static_cast<int32_t>(500))).ok());
      InvokeResult res = Put(id, Variant(c.value));
      std::vector<Variant> none;
      const int16_t now = ctrl.Invoke(id, InvokeKind::kPropertyGet, none).value.I2();
      if (c.accepted) {
        EXPECT_TRUE(res.ok());
        EXPECT_EQ(now, c.value);
      } else {
        EXPECT_EQ(res.ErrorCode(), CTL_E_ILLEGALFUNCTIONCALL);
        EXPECT_EQ(res.ErrorText(), "Value out of range (Use between 100 and 32000)!");
        EXPECT_EQ(now, 500);
      }
    }
  }
}

TEST_F(ControlTest, StockSigPathAlwaysEndsWithTheSeparator) {
  // A path that already ends in the separator does not get a second one. An empty path gets one as
  // well and so becomes "/", not the default "./".
  const std::pair<const char*, const char*> cases[] = {{"/var/phrases", "/var/phrases/"},
                                                       {"/var/phrases/", "/var/phrases/"},
                                                       {"", "/"},
                                                       {"frases", "frases/"}};
  for (auto [in, out] : cases) {
    PutProperty(ctrl, "StockSigPath", Variant(in));
    EXPECT_EQ(Get("StockSigPath").Bstr(), out);
  }
}

TEST_F(ControlTest, WritesMarkTheControlModified) {
  int marks = 0;
  ctrl.SetModifiedCallback([&] { ++marks; });
  PutProperty(ctrl, "DialType", Variant(static_cast<int16_t>(0)));
  PutProperty(ctrl, "ForcePlay", Variant(true));
  // 5 is below the lower limit of 100, so this write throws and must not count as a modification:
  // three writes, two marks.
  EXPECT_THROW(PutProperty(ctrl, "DelayDot", Variant(static_cast<int16_t>(5))), AutomationError);
  EXPECT_EQ(marks, 2);
  EXPECT_TRUE(ctrl.IsModified());
}

// The ten persistent properties in their exchange order, as "Name=value".
std::vector<std::string> PersistentValues(CTellanLib200Ctrl& control) {
  // Callers compare the result as a whole vector, so this order must match that of
  // kPersistentDefaults.
  const char* const names[] = {"AutoClearDigits", "CardType",       "ConfigFile", "DelayComma",
                               "DelayDot",        "DelaySemicolon", "DialType",   "FileFormat",
                               "StockSigPath",    "ForcePlay"};
  std::vector<std::string> values;
  for (const char* name : names) {
    const Variant v = GetProperty(control, name);
    // Booleans become words, strings stay as they are and everything else is read as a 16-bit
    // number, giving for example "DelayComma=1000". A persistent property of another type would
    // need its own branch.
    const std::string text = v.Type() == VT_BOOL   ? (v.Bool() ? "true" : "false")
                             : v.Type() == VT_BSTR ? v.Bstr()
                                                   : std::to_string(v.I2());
    values.push_back(std::string(name) + "=" + text);
  }
  return values;
}

const std::vector<std::string> kPersistentDefaults = {
    "AutoClearDigits=true", "CardType=0",    "ConfigFile=tellanlib.ini",
    "DelayComma=1000",      "DelayDot=1000", "DelaySemicolon=1000",
    "DialType=1",           "FileFormat=0",  "StockSigPath=./",
    "ForcePlay=false"};

// Every persistent property gets a value other than its default, so a load that skips one is
// noticed. The three delays also differ from each other, which exposes swapped fields.
TEST_F(ControlTest, SavingAndLoadingKeepsTheTenPropertiesInOrder) {
  PutProperty(ctrl, "AutoClearDigits", Variant(false));
  PutProperty(ctrl, "CardType", Variant(static_cast<int16_t>(1)));
  PutProperty(ctrl, "ConfigFile", Variant("outro.ini"));
  PutProperty(ctrl, "DelayComma", Variant(static_cast<int16_t>(200)));
  PutProperty(ctrl, "DelayDot", Variant(static_cast<int16_t>(300)));
  PutProperty(ctrl, "DelaySemicolon", Variant(static_cast<int16_t>(400)));
  PutProperty(ctrl, "DialType", Variant(static_cast<int16_t>(0)));
  PutProperty(ctrl, "FileFormat", Variant(static_cast<int16_t>(3)));
  PutProperty(ctrl, "StockSigPath", Variant("/frases"));
  PutProperty(ctrl, "ForcePlay", Variant(true));
  // Written only to show that it is left out: it must be absent from the saved names and read 0 in
  // the second control.
  PutProperty(ctrl, "FirmwareVersion", Variant(static_cast<int16_t>(77)));

  PropertyBag bag;
  ctrl.SaveProperties(bag);
  std::vector<std::string> names;
  for (const auto& e : bag.Entries()) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"_Version", "AutoClearDigits", "CardType", "ConfigFile",
                                      "DelayComma", "DelayDot", "DelaySemicolon", "DialType",
                                      "FileFormat", "StockSigPath", "ForcePlay"}));
  // The shift binds before the OR, so this is 2 in the high word and 8 in the low word: 131072 + 8
  // = 131080.
  EXPECT_EQ(bag.Find("_Version")->I4(), 2 << 16 | 8);
  const std::string text = bag.ToText();

  // The text was taken before this reset, so the saved values survive it and can be loaded below.
  ctrl.ResetProperties();
  EXPECT_EQ(Get("ConfigFile").Bstr(), "tellanlib.ini");
  EXPECT_EQ(Get("FileFormat").I2(), 0);
  EXPECT_EQ(PersistentValues(ctrl), kPersistentDefaults);

  // A new control holds only defaults, so the changed values read from it can have come only from
  // the text.
  CTellanLib200Ctrl other(ControlEnvironment::Simulated());
  PropertyBag loaded = PropertyBag::FromText(text);
  other.LoadProperties(loaded);
  EXPECT_FALSE(GetProperty(other, "AutoClearDigits").Bool());
  EXPECT_EQ(GetProperty(other, "CardType").I2(), 1);
  EXPECT_EQ(GetProperty(other, "ConfigFile").Bstr(), "outro.ini");
  EXPECT_EQ(GetProperty(other, "DelayComma").I2(), 200);
  EXPECT_EQ(GetProperty(other, "DelayDot").I2(), 300);
  EXPECT_EQ(GetProperty(other, "DelaySemicolon").I2(), 400);
  EXPECT_EQ(GetProperty(other, "DialType").I2(), 0);
  EXPECT_EQ(GetProperty(other, "FileFormat").I2(), 3);
  EXPECT_EQ(GetProperty(other, "StockSigPath").Bstr(), "/frases/");
  EXPECT_TRUE(GetProperty(other, "ForcePlay").Bool());
  EXPECT_EQ(GetProperty(other, "FirmwareVersion").I2(), 0);  // not persistent
  other.ResetProperties();
}

TEST_F(ControlTest, MissingOrDamagedValuesLoadAsDefaults) {
  PropertyBag bag;
  // One unreadable value must not spoil the rest: DelayDot falls back to 1000, while DialType
  // takes the 0 stored beside it, which differs from its default of 1.
  bag.Write("DelayDot", Variant("not a number"));
  bag.Write("DialType", Variant(static_cast<int16_t>(0)));
  ctrl.LoadProperties(bag);
  EXPECT_EQ(Get("DelayDot").I2(), 1000);
  EXPECT_EQ(Get("DialType").I2(), 0);
  EXPECT_EQ(Get("ConfigFile").Bstr(), "tellanlib.ini");

  // Over a control whose every property was changed, a bag with none of them (or none of them
  // readable) gives every one its default.
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "missing");
    CTellanLib200Ctrl other(ControlEnvironment::Simulated());
    PutProperty(other, "AutoClearDigits", Variant(false));
    PutProperty(other, "CardType", Variant(static_cast<int16_t>(1)));
    PutProperty(other, "ConfigFile", Variant("outro.ini"));
    PutProperty(other, "DelayComma", Variant(static_cast<int16_t>(200)));
    PutProperty(other, "DelayDot", Variant(static_cast<int16_t>(300)));
    PutProperty(other, "DelaySemicolon", Variant(static_cast<int16_t>(400)));
    PutProperty(other, "DialType", Variant(static_cast<int16_t>(0)));
    PutProperty(other, "FileFormat", Variant(static_cast<int16_t>(3)));
    PutProperty(other, "StockSigPath", Variant("/frases"));
    PutProperty(other, "ForcePlay", Variant(true));
    PropertyBag none;
    if (damaged) {
      // Every text converts to a string: only the other eight can be unreadable.
      for (const std::string& value : kPersistentDefaults) {
        // Keeps the part before the equals sign: "DelayComma=1000" gives "DelayComma".
        const std::string name = value.substr(0, value.find('='));
        // In the damaged pass the two string properties are simply absent, so they get their
        // defaults by the missing-value route.
        if (name != "ConfigFile" && name != "StockSigPath") none.Write(name, Variant("???"));
      }
    }
    other.LoadProperties(none);
    EXPECT_EQ(PersistentValues(other), kPersistentDefaults);
  }
}

TEST_F(ControlTest, IsaBoardTypeIsRefusedWithItsMessageBox) {
  // The fixture leaves CardType at its default 0, and that is the board type refused here.
  EXPECT_EQ(ctrl.StartTellanLib(), 2);
  ASSERT_EQ(ui->boxes.size(), 1u);
  EXPECT_EQ(ui->boxes[0], std::string("Aviso|") + ui_texts::kIsaText);
  EXPECT_FALSE(ctrl.Started());
  EXPECT_EQ(ctrl.ShutdownTellanLib(), 1);
}

TEST_F(ControlTest, AboutBoxAndPropertyPageShowTheirTexts) {
  std::vector<Variant> none;
  ASSERT_TRUE(ctrl.Invoke(DISPID_ABOUTBOX, InvokeKind::kMethod, none).ok());
  ctrl.ShowPropertyPage();
  ASSERT_EQ(ui->dialogs.size(), 2u);
  EXPECT_EQ(ui->dialogs[0].caption, "Sobre TellanLib");
  // Only the first and last lines are pinned, so lines between them may change; the property page
  // below is compared whole.
  EXPECT_EQ(ui->dialogs[0].lines.front(), "Quarvelle TellanLib");
  EXPECT_EQ(ui->dialogs[0].lines.back(), "Versão: 2.87");
  EXPECT_EQ(ui->dialogs[1].caption, "Geral");
  EXPECT_EQ(ui->dialogs[1].lines,
            std::vector<std::string>{"Janela de Propriedades não disponível nesta versão"});
}

TEST_F(ControlTest, MethodsWithoutEntryCheckStayInsideThePortTable) {
  // Ports outside 1..40 must neither crash nor touch memory beyond the table (the sanitizer
  // builds watch this).
  for (int16_t port : {int16_t{0}, int16_t{-1}, int16_t{41}, int16_t{32767}, int16_t{-32768}}) {
    ctrl.ClearDigits(port);
    ctrl.ReadDigits(port);
    ctrl.GetPortStatus(port);
    ctrl.IsPlaying(port);
    ctrl.IsRecording(port);
    ctrl.DisableSampleToApp(port);
    ctrl.DisableSampleToCard(port);
    ctrl.SetAnswerThreshold(port, 3);
    ctrl.SetPlayFormat(port, 1);
    ctrl.SetRecordFormat(port, 1);
    ctrl.SetRecordGain(port, 2);
    Variant samples;
    ctrl.PutSamples(port, &samples);
    ctrl.PlayListAdd(port, 0, "x", "", 0);
    ctrl.PlayListGetCount(port);
    ctrl.PlayListRemoveItem(port, 0);
    ctrl.PlayListClear(port);
    ctrl.IsCallInProgress(port);
    ctrl.SetCallBusyPhrase(port, "x");
  }
}

// An automation client's sink, by DISPID.
class RecordingSink : public DispatchSink {
 public:
  void Invoke(DISPID id, const std::vector<Variant>& args) override {
    // Copies the arguments, because they are examined after the call has returned.
    calls.emplace_back(id, args);
  }
  std::vector<std::pair<DISPID, std::vector<Variant>>> calls;
};

TEST_F(ControlTest, EventsReachDispatchSinksByDispidWithTheirArguments) {
  auto sink = std::make_shared<RecordingSink>();
  const auto cookie = ctrl.Advise(sink);
  ASSERT_NE(cookie, 0u);
  ctrl.Events().Fire(&ControlEvents::OnMenu, int16_t{3}, std::string("5"), int16_t{3});
  ctrl.Events().Fire(&ControlEvents::OnRecording, int16_t{2}, int32_t{70000});
  ASSERT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(sink->calls[0].first, 21);
  EXPECT_EQ(sink->calls[0].second[1].Bstr(), "5");
  EXPECT_EQ(sink->calls[1].first, 16);
  // Index 1 is the second argument passed to Fire, so sinks get arguments in declared order, not
  // reversed as in COM's DISPPARAMS. 70000 also shows that this one keeps its 32 bits.
  EXPECT_EQ(sink->calls[1].second[1].I4(), 70000);
  EXPECT_TRUE(ctrl.Unadvise(cookie));
  ctrl.Events().Fire(&ControlEvents::OnLineReady, int16_t{1});
  // Still two calls: the event fired after Unadvise must not reach the sink.
  EXPECT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(ctrl.EventMembers().size(), 25u);
}

TEST(DesignExtent, AnyProposalBecomesTwentySevenPixels) {
  // Extents are in hundredths of a millimetre, 2540 to the inch. At 96 dots per inch 27 pixels are
  // 714.375, hence 714, whatever was proposed.
  EXPECT_EQ(AcceptedDesignExtent({1, 1}), (Extent{714, 714}));
  EXPECT_EQ(AcceptedDesignExtent({5000, 200}), (Extent{714, 714}));
  // Each axis uses its own resolution and halves round up: 27 × 2540 / 120 = 571.5 gives 572, and
  // 27 × 2540 / 72 = 952.5 gives 953.
  EXPECT_EQ(AcceptedDesignExtent({0, 0}, 120, 72), (Extent{572, 953}));
}

}  // namespace
}  // namespace tellan
