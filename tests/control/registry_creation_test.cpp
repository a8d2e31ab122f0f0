// An automation client that knows nothing of the control's code: it registers the shared
// library in a fresh per-user registry, creates the control by ProgID and by class id, talks to
// it by name and DISPID, and finds it gone after unregistration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>

#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/object_client.h"
#include "tellanlib200/automation/registration.h"
#include "tellanlib200/automation/registry.h"
#include "tests/common/scratch_folder.h"

namespace tellan {
namespace {

constexpr const char* kProgId = "TELLANLIB200.TellanLib200Ctrl.1";

class FreshRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::IsPrivateFolder(home_));
    ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  test::ScratchFolder scratch_{"tellan-reg"};
  const std::filesystem::path& home_ = scratch_.path();
};

TEST_F(FreshRegistry, ControlIsCreatedThroughTheRegistryAndGoneAfterUnregistration) {
  try {
    CreateObject(kProgId);
    FAIL() << "created before registration";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.code(), REGDB_E_CLASSNOTREG);
  }

  std::string error;
  ASSERT_EQ(RegisterLibrary(TELLANLIB200_PATH, &error), S_OK) << error;
  {
    Registry registry = Registry::Default();
    RegistryStore store;
    ASSERT_EQ(registry.Load(store), S_OK);
    const auto clsid = ClsidFromProgId(store, kProgId);
    ASSERT_TRUE(clsid.has_value());
    const auto cls = FindClass(store, *clsid);
    ASSERT_TRUE(cls.has_value());
    EXPECT_EQ(cls->userTypeName, "TellanLib200 Control");
    EXPECT_EQ(cls->threadingModel, "Apartment");
    EXPECT_EQ(cls->miscStatus, 0x20591u);
    EXPECT_TRUE(cls->insertable);
    EXPECT_EQ(cls->typeLibVersion, "2.8");
    bool pageFound = false;
    for (const auto& c : ListClasses(store))
      pageFound |= c.progId == "TELLANLIB200.TellanLib200PropPage.1";
    EXPECT_TRUE(pageFound);
    const auto libs = ListTypeLibs(store);
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_EQ(libs[0].version, "2.8");
    EXPECT_EQ(libs[0].lcid, 0x409u);
    EXPECT_EQ(libs[0].helpString, "Quarvelle TellanLib200 ActiveX");

    auto ctrl = CreateObject(kProgId);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(GetProperty(*ctrl, "DelayComma").I2(), 1000);
    PutProperty(*ctrl, "DelayComma", Variant(static_cast<int16_t>(250)));
    EXPECT_EQ(GetProperty(*ctrl, "DelayComma").I2(), 250);
    EXPECT_EQ(CallMethod(*ctrl, "PickUp", {Variant(static_cast<int16_t>(1)), Variant(0)}).I2(), 3);
    try {
      PutProperty(*ctrl, "PortsCount", Variant(static_cast<int16_t>(1)));
      FAIL();
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.code(), CTL_E_SETNOTSUPPORTED);
    }
    auto byClassId = CreateObject(cls->clsid.ToString());
    EXPECT_EQ(GetProperty(*byClassId, "CardType").I2(), 0);
  }
  ASSERT_EQ(UnregisterLibrary(TELLANLIB200_PATH, &error), S_OK) << error;
  EXPECT_THROW(CreateObject(kProgId), AutomationError);
}

// A registry holding a line the reader cannot parse is left as it is, and the failure says which
// line, although the library's entry point itself answers with a code only.
TEST_F(FreshRegistry, RegistrationLeavesAFileItCannotReadWholeAndSaysWhy) {
  const std::filesystem::path file = Registry::DefaultPath();
  std::filesystem::create_directories(file.parent_path());
  const std::string text =
      "tellan-registry 1\n[CLSID\\{OTHER}\\InprocServer32]\n@=\"/usr/lib/other.so\"\n"
      "\"Note\"=\"C:\\q\"\n";
  std::ofstream(file, std::ios::binary) << text;
  std::string error;
  EXPECT_TRUE(Failed(RegisterLibrary(TELLANLIB200_PATH, &error)));
  EXPECT_NE(error.find(file.string() + " line 4 cannot be read"), std::string::npos) << error;
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text);
}

}  // namespace
}  // namespace tellan
