// Creating objects through the registry from a real loadable server, in a fresh user folder;
// and the tellanreg tool on the same server.
#include "tellanlib200/automation/object_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tellanlib200/automation/registration.h"
#include "tests/automation/temp_home.h"
#include "tests/automation/toy_server.h"

namespace tellan {
namespace {

using testing::kToyCounterClsid;
using testing::kToyCounterProgId;

// Drives the object client against a shared library that is really loaded: it is registered, an
// object is created by ProgID or class id, used through dispatch and released, after which the
// library must have left the process. The helpers turn thrown AutomationErrors into HRESULTs and
// probe the loaded server without loading it themselves. The registry file under the temporary
// home links the steps, so registration has to come before creation. The last test repeats the
// cycle through the command line tool in a child process.
class RecordingSink : public DispatchSink {
 public:
  void Invoke(DISPID dispid, const std::vector<Variant>& args) override {
    seen.push_back(std::to_string(dispid) + ":" + args.at(0).ToDebugString());
  }
  std::vector<std::string> seen;
};

// S_OK means creation worked, and the new object is released at once because its pointer is
// dropped. The text is written only on failure, so after a success it still holds what it held
// before.
HRESULT CreateError(std::string_view what, std::string* text = nullptr) {
  try {
    CreateObject(what);
  } catch (const AutomationError& e) {
    if (text) *text = e.description();
    return e.code();
  }
  return S_OK;
}

template <class F>
HRESULT ErrorOf(F&& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return e.code();
  }
  return S_OK;
}

// True while the toy server is loaded in this process (asking does not load it).
bool ToyServerLoaded() {
  // RTLD_NOLOAD gives a handle only for a library already in the process, but it still adds a
  // reference. Without the dlclose below, the probe would itself keep the server loaded.
  void* handle = ::dlopen(TOY_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// Returns -1 when the server is not loaded or lacks the symbol, so that neither case can pass for
// zero objects.
long ToyLiveObjects() {
  void* handle = ::dlopen(TOY_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto live = reinterpret_cast<long (*)()>(::dlsym(handle, "ToyServerLiveObjects"));
  const long count = live ? live() : -1;
  ::dlclose(handle);
  return count;
}

class ObjectClientTest : public ::testing::Test {
 protected:
  testing::TempHome home;
};

TEST_F(ObjectClientTest, RegisterCreateUseUnregister) {
  std::string text;
  EXPECT_EQ(CreateError(kToyCounterProgId, &text), REGDB_E_CLASSNOTREG);

  std::string error;
  ASSERT_EQ(RegisterLibrary(TOY_SERVER_PATH, &error), S_OK) << error;
  RegistryStore store;
  ASSERT_EQ(Registry::Default().Load(store), S_OK);
  EXPECT_EQ(ClsidFromProgId(store, kToyCounterProgId), Guid::Parse(kToyCounterClsid));
  // Registration stores the canonical path, with symbolic links resolved, so the expectation
  // resolves its own path in the same way.
  EXPECT_EQ(FindClass(store, *Guid::Parse(kToyCounterClsid))->libraryPath,
            std::filesystem::canonical(TOY_SERVER_PATH).string());

  {
    // The pointers live in an inner block so that the last reference is gone before the unload
    // check after it.
    std::shared_ptr<IDispatchObject> counter = CreateObject(kToyCounterProgId);
    auto sink = std::make_shared<RecordingSink>();
    const std::uint32_t cookie = counter->Advise(sink);
    ASSERT_NE(cookie, 0u);
    // The member name matches in any letter case, and a 16-bit argument comes back as a 32-bit
    // total.
    EXPECT_EQ(CallMethod(*counter, "add", {std::int16_t{5}}), Variant(5));
    // The text is converted to a number first: 5 + 37 gives 42.
    EXPECT_EQ(CallMethod(*counter, "Add", {"37"}), Variant(42));
    EXPECT_EQ(sink->seen, (std::vector<std::string>{"1:I4 5", "1:I4 42"}));
    EXPECT_TRUE(counter->Unadvise(cookie));

    PutProperty(*counter, "Name", Variant("números ☎"));
    EXPECT_EQ(GetProperty(*counter, "NAME"), Variant("números ☎"));
    EXPECT_EQ(GetProperty(*counter, "Total"), Variant(42));
    EXPECT_EQ(ErrorOf([&] { PutProperty(*counter, "Total", Variant(1)); }), CTL_E_SETNOTSUPPORTED);
    try {
      CallMethod(*counter, "Fail");
      ADD_FAILURE() << "no exception";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.wCode(), 1004);
      // The low word 0x03EC is 1004, the same number as the wCode above.
      EXPECT_EQ(e.code(), MakeHResult(0x800A03EC));
      EXPECT_EQ(e.description(), "Out of Memory");
    }
    EXPECT_EQ(ErrorOf([&] { CallMethod(*counter, "Subtract", {1}); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ErrorOf([&] { CallMethod(*counter, "Add", {"many"}); }), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ErrorOf([&] { CallMethod(*counter, "Add"); }), DISP_E_BADPARAMCOUNT);

    // By class id too; both objects share one load of the library.
    std::shared_ptr<IDispatchObject> second = CreateObject(kToyCounterClsid);
    // The first object stands at 42, so 0 here shows that the total belongs to the object and not
    // to the library.
    EXPECT_EQ(GetProperty(*second, "Total"), Variant(0));
    EXPECT_EQ(ToyLiveObjects(), 2);
    second.reset();
    EXPECT_EQ(ToyLiveObjects(), 1);
    EXPECT_TRUE(ToyServerLoaded());
  }
  // The last object is gone and the server agreed: the library is unloaded.
  EXPECT_FALSE(ToyServerLoaded());

  ASSERT_EQ(UnregisterLibrary(TOY_SERVER_PATH, &error), S_OK) << error;
  EXPECT_EQ(CreateError(kToyCounterProgId, &text), REGDB_E_CLASSNOTREG);
  EXPECT_NE(text.find(std::string("Class not registered: ") + kToyCounterProgId), std::string::npos)
      << text;
  EXPECT_EQ(CreateError(kToyCounterClsid), REGDB_E_CLASSNOTREG);
}

TEST_F(ObjectClientTest, EachFailureHasItsOwnCode) {
  ASSERT_EQ(RegisterLibrary(TOY_SERVER_PATH), S_OK);
  // Registered, but the server does not make objects of it.
  EXPECT_EQ(CreateError(testing::kToyPageProgId), CLASS_E_CLASSNOTAVAILABLE);
  // Neither a braced class id nor a well-formed ProgID, so the text itself is refused; the next
  // one is well formed and merely unknown.
  EXPECT_EQ(CreateError("not a ProgID!"), CO_E_CLASSSTRING);
  EXPECT_EQ(CreateError("Never.Registered.1"), REGDB_E_CLASSNOTREG);

  // Classes whose library is missing, or is not a server.
  Registry registry = Registry::Default();
  // Written straight into the registry because RegisterLibrary refuses the first two libraries, as
  // the checks further down show.
  ASSERT_EQ(registry.Update([](RegistryStore& s) {
    s.SetValue("CLSID\\{00000000-0000-0000-0000-00000000000A}\\InprocServer32", "",
               "/nonexistent/libgone.so");
    s.SetValue("CLSID\\{00000000-0000-0000-0000-00000000000B}\\InprocServer32", "",
               EMPTY_MODULE_PATH);
    s.SetValue("CLSID\\{00000000-0000-0000-0000-00000000000C}", "", "no library key");
    return S_OK;
  }),
            S_OK);
  std::string text;
  EXPECT_EQ(CreateError("{00000000-0000-0000-0000-00000000000A}", &text), CO_E_DLLNOTFOUND);
  EXPECT_NE(text.find("libgone.so"), std::string::npos);
  EXPECT_EQ(CreateError("{00000000-0000-0000-0000-00000000000B}"), CO_E_ERRORINDLL);
  // The class key exists, but without an InprocServer32 key below it the class counts as not
  // registered.
  EXPECT_EQ(CreateError("{00000000-0000-0000-0000-00000000000C}"), REGDB_E_CLASSNOTREG);

  // What is not a regular file is refused at once: a FIFO would hold the loader for ever.
  const std::string fifo = (home.root() / "fifo.so").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(registry.Update([&](RegistryStore& s) {
    s.SetValue("CLSID\\{00000000-0000-0000-0000-00000000000D}\\InprocServer32", "", fifo);
    return S_OK;
  }),
            S_OK);
  EXPECT_EQ(CreateError("{00000000-0000-0000-0000-00000000000D}", &text), CO_E_DLLNOTFOUND);
  EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;

  std::string error;
  // Registration and unregistration apply the same test to the file as creation does; /dev/zero
  // fails it as a device.
  EXPECT_EQ(RegisterLibrary(fifo, &error), CO_E_DLLNOTFOUND);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(UnregisterLibrary(fifo, &error), CO_E_DLLNOTFOUND);
  EXPECT_EQ(RegisterLibrary("/dev/zero", &error), CO_E_DLLNOTFOUND);
  EXPECT_EQ(RegisterLibrary("/nonexistent/lib.so", &error), CO_E_DLLNOTFOUND);
  EXPECT_EQ(RegisterLibrary(EMPTY_MODULE_PATH, &error), CO_E_ERRORINDLL);
  EXPECT_NE(error.find("DllRegisterServer"), std::string::npos);

  // A registry file that cannot be read is reported, not taken for an empty one.
  std::filesystem::remove(home.registry());
  // A folder in the file's place exists but cannot be read as a file. Had it been taken for an
  // empty registry, the code would be REGDB_E_CLASSNOTREG.
  std::filesystem::create_directory(home.registry());
  EXPECT_EQ(CreateError(kToyCounterProgId), REGDB_E_READREGDB);
}

struct ToolRun {
  // The exit code, or -1 when popen failed or the command did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// popen carries only standard output, so standard error goes to a file in the temporary home,
// overwritten by each run. The shell splits the arguments at spaces, which lets one string hold a
// subcommand and its operand.
ToolRun RunTool(const std::string& arguments, const testing::TempHome& home) {
  const std::string errFile = (home.root() / "stderr.txt").string();
  const std::string command = std::string(TELLANREG_PATH) + " " + arguments + " 2>" + errFile;
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 512> buffer;
  while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    run.out += buffer.data();
  }
  // pclose waits for the command to end, so the error file is complete when it is read below.
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

TEST_F(ObjectClientTest, TellanregRegistersListsAndUnregisters) {
  // The child process inherits this process's environment, and with it the location of the
  // registry.
  ToolRun run = RunTool("register " + std::string(TOY_SERVER_PATH), home);
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunTool("list", home);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(kToyCounterProgId), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(kToyCounterClsid), std::string::npos);
  EXPECT_NE(run.out.find("misc status 0x20591"), std::string::npos);
  EXPECT_NE(run.out.find("1.0  lcid 0x409  \"Toy server\""), std::string::npos);
  run = RunTool(std::string("members ") + kToyCounterProgId, home);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("long Add(long Amount)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("long Total (read-only)"), std::string::npos);

  run = RunTool("unregister " + std::string(TOY_SERVER_PATH), home);
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunTool("list", home);
  EXPECT_NE(run.out.find("Classes: none"), std::string::npos) << run.out;

  // Failures: one line on standard error and status 1; bad usage: status 2.
  for (const std::string& failing :
       {std::string("register /nonexistent/lib.so"), "register " + std::string(EMPTY_MODULE_PATH),
        std::string("members ") + kToyCounterProgId}) {
    // The members case fails only because the class was unregistered just above.
    run = RunTool(failing, home);
    EXPECT_EQ(run.status, 1) << failing;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("tellanreg: ", 0), 0u) << run.err;
  }
  EXPECT_EQ(RunTool("", home).status, 2);
  EXPECT_EQ(RunTool("register", home).status, 2);
  run = RunTool("--help", home);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("tellanreg register LIBRARY.so"), std::string::npos);
}

}  // namespace
}  // namespace tellan
