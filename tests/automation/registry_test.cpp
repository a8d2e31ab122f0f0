// The per-user registry: the key tree, its file, registration of servers and the lookups.
#include "tellanlib200/automation/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tellanlib200/automation/registration.h"
#include "tests/automation/temp_home.h"

namespace tellan {
namespace {

// Works from the bottom up: class ids as text, the key tree in memory and its text form, the file
// behind it, and the server registration built on these. Changes are made to a RegistryStore
// inside a callback that Registry::Update runs between loading and saving the file. The lookups
// take a store that is already loaded, so a test loads again after a change to see what reached
// the file. The temporary home has to exist before Registry::Default is called, because the
// default path comes from the environment.
TEST(GuidTest, ParsesAndFormatsTheBracedForm) {
  const auto g = Guid::Parse("{8c1e3b5a-0f2d-4E61-9a47-1d2c3b4a5f60}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->data1, 0x8C1E3B5Au);
  EXPECT_EQ(g->data4[0], 0x9A);
  EXPECT_EQ(g->data4[7], 0x60);
  EXPECT_EQ(g->ToString(), "{8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F60}");
  for (const char* bad :
       {"8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F60", "{8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F6}",
        "{8C1E3B5A-0F2D-4E61-9A47-1D2C3B4A5F6G}", "{8C1E3B5A+0F2D-4E61-9A47-1D2C3B4A5F60}", "",
        "TELLANLIB200.TellanLib200Ctrl.1"}) {
    EXPECT_FALSE(Guid::Parse(bad)) << bad;
  }
  EXPECT_TRUE(Guid{}.IsNull());
}

TEST(RegistryStoreTest, KeysAndValuesIgnoreCaseAndTreesDeleteExactly) {
  RegistryStore s;
  s.SetValue("CLSID\\{A}\\InprocServer32", "", "/lib/a.so");
  // Another letter case reaches the same key; the spelling first used, CLSID, is the one SubKeys
  // reports.
  s.SetValue("clsid\\{a}\\inprocserver32", "ThreadingModel", "Apartment");
  // Its name begins with the text {A}, so a delete that compared bare prefixes would take it along
  // with {A}.
  s.SetValue("CLSID\\{A}X", "", "sibling with a longer name");
  s.SetValue("CLSID\\{B}", "", "b");
  EXPECT_EQ(s.GetValue("CLSID\\{a}\\INPROCSERVER32"), "/lib/a.so");
  EXPECT_EQ(s.GetValue("CLSID\\{A}\\InprocServer32", "threadingmodel"), "Apartment");
  EXPECT_TRUE(s.KeyExists("CLSID\\{A}"));  // parents are created
  EXPECT_EQ(s.SubKeys("CLSID"), (std::vector<std::string>{"{A}", "{A}X", "{B}"}));
  EXPECT_EQ(s.SubKeys(""), std::vector<std::string>{"CLSID"});

  EXPECT_TRUE(s.DeleteTree("clsid\\{A}"));
  EXPECT_FALSE(s.KeyExists("CLSID\\{A}\\InprocServer32"));
  EXPECT_EQ(s.GetValue("CLSID\\{A}X"), "sibling with a longer name");
  EXPECT_FALSE(s.DeleteTree("CLSID\\{A}"));
  s.CreateKey("clsid\\{A}\\X\\Y");  // below a key that exists: the missing parents come back
  EXPECT_EQ(s.SubKeys("CLSID\\{A}"), std::vector<std::string>{"X"});
  EXPECT_EQ(s.SubKeys("CLSID\\{A}\\X"), std::vector<std::string>{"Y"});
  EXPECT_EQ(s.SubKeys(""), std::vector<std::string>{"CLSID"});
  // The empty path, a newline, and a leading, trailing or doubled backslash, which leaves an empty
  // name, are refused by an exception. SubKeys accepts the empty path as the root, but CreateKey
  // does not.
  for (const char* bad : {"", "\\A", "A\\", "A\\\\B", "A\nB"}) {
    EXPECT_THROW(s.CreateKey(bad), std::invalid_argument) << bad;
  }
}

TEST(RegistryStoreTest, TextRoundTripAndDamagedLinesAreSkipped) {
  RegistryStore s;
  s.SetValue("A\\B", "", "value with \"quotes\", \\ and\nnewline ☎");
  // With = in the name, the reader has to find the closing quote before it looks for the
  // separator; the ] inside the next key is a trap of the same kind.
  s.SetValue("A\\B", "odd=name", "x");
  s.SetValue("Weird ] key", "", "y");
  const RegistryStore back = RegistryStore::Parse(s.Serialize());
  EXPECT_EQ(back.Serialize(), s.Serialize());
  EXPECT_EQ(back.GetValue("a\\b"), "value with \"quotes\", \\ and\nnewline ☎");
  EXPECT_EQ(back.GetValue("Weird ] key"), "y");

  std::vector<std::size_t> badLines;
  const RegistryStore damaged = RegistryStore::Parse(
      "@=\"value before any key\"\n"
      "[Good]\n"
      "@=\"kept\"\n"
      "\"unterminated=\"x\n"
      "garbage line\n"
      "\"Name\"=\"after garbage\"\n"
      "[Bad\\\\Key]\n"
      "@=\"lost with its key\"\n"
      "[Also good]\r\n"
      "\"n\"=\"crlf\"\r\n"
      "\"n2\"=\"trailing\" junk\n",
      &badLines);
  EXPECT_EQ(badLines, (std::vector<std::size_t>{1, 4, 5, 7, 8, 11}));
  EXPECT_EQ(damaged.GetValue("Good"), "kept");
  EXPECT_EQ(damaged.GetValue("Good", "Name"), "after garbage");
  EXPECT_EQ(damaged.GetValue("Also good", "n"), "crlf");
  EXPECT_FALSE(damaged.GetValue("Also good", "n2"));
  // Sorted by name, not in file order: Good came first in the text.
  EXPECT_EQ(damaged.SubKeys(""), (std::vector<std::string>{"Also good", "Good"}));

  // Arbitrary bytes never crash the reader, and what it keeps serialises stably.
  std::mt19937 random(1234);
  // Mostly characters with a meaning in the format, so that random text reaches deeper parts of
  // the parser. The fixed seed makes a failing round repeatable.
  const std::string alphabet = "[]\\\"@=\n\r xX0aA{}-\x01\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 120);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const RegistryStore parsed = RegistryStore::Parse(text);
    EXPECT_EQ(RegistryStore::Parse(parsed.Serialize()).Serialize(), parsed.Serialize()) << text;
  }
}

TEST(RegistryFileTest, DefaultPathFollowsXdgDataHome) {
  testing::TempHome home;
  EXPECT_EQ(Registry::DefaultPath(), home.registry());
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  // DefaultPath reads the environment on each call. The fallback lies under the home folder, which
  // is the temporary root here.
  EXPECT_EQ(Registry::DefaultPath(), home.root() / ".local/share/tellan/registry");
  ::setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(Registry::DefaultPath(), home.root() / ".local/share/tellan/registry");
}

TEST(RegistryFileTest, UpdatesAreAtomicAndFailuresWriteNothing) {
  testing::TempHome home;
  Registry registry = Registry::Default();
  RegistryStore store;
  ASSERT_EQ(registry.Load(store), S_OK);  // no file yet: empty
  EXPECT_TRUE(store.SubKeys("").empty());

  ASSERT_EQ(registry.Update([](RegistryStore& s) {
    s.SetValue("Kept", "", "1");
    return S_OK;
  }),
            S_OK);
  // A failing callback discards its changes to the store, and Update hands its code back
  // unchanged.
  EXPECT_EQ(registry.Update([](RegistryStore& s) {
    s.SetValue("Dropped", "", "2");
    return E_FAIL;
  }),
            E_FAIL);
  ASSERT_EQ(registry.Load(store), S_OK);
  EXPECT_EQ(store.GetValue("Kept"), "1");
  EXPECT_FALSE(store.KeyExists("Dropped"));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(home.registry().parent_path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"registry", "registry.lock"}));  // no temporary left

  // A registry that cannot be read is never replaced.
  Registry unreadable(home.root() / "a-folder");
  // A folder in the file's place makes the read fail, unlike a missing file, which loads as empty.
  std::filesystem::create_directories(unreadable.path());
  std::string error;
  EXPECT_EQ(unreadable.Load(store, &error), REGDB_E_READREGDB);
  EXPECT_FALSE(error.empty());
  // Stays false only if Update gives up before it runs the callback.
  bool changed = false;
  EXPECT_EQ(unreadable.Update([&](RegistryStore&) {
    changed = true;
    return S_OK;
  }),
            REGDB_E_READREGDB);
  EXPECT_FALSE(changed);

  // Nowhere to write.
  std::ofstream(home.root() / "plain-file") << "x";
  // A plain file stands where a folder is needed, and this is reported as a failed write, not a
  // failed read.
  Registry blocked(home.root() / "plain-file" / "tellan" / "registry");
  EXPECT_EQ(blocked.Update([](RegistryStore&) { return S_OK; }, &error), REGDB_E_WRITEREGDB);
}

TEST(RegistryFileTest, ConcurrentWritersLoseNothing) {
  testing::TempHome home;
  const auto writer = [](int id) {
    // Each thread has its own Registry object, so the two have only the file path in common;
    // mutual exclusion cannot rest on a plain member of the object.
    Registry registry = Registry::Default();
    for (int i = 0; i < 25; ++i) {
      // Load, change and save have to happen as one step. If both writers loaded the same state,
      // the later save would drop the key the earlier one added.
      registry.Update([&](RegistryStore& s) {
        s.SetValue("W" + std::to_string(id) + "\\" + std::to_string(i), "", "x");
        return S_OK;
      });
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  RegistryStore store;
  ASSERT_EQ(Registry::Default().Load(store), S_OK);
  EXPECT_EQ(store.SubKeys("W1").size(), 25u);
  EXPECT_EQ(store.SubKeys("W2").size(), 25u);
}

// A server like the control: a type library, the control class and its property page.
ServerRegistration ControlLikeServer() {
  // Built anew on each call, so a test can alter its copy and compare with a fresh one.
  ServerRegistration server;
  server.typeLib = TypeLibRegistration{*Guid::Parse("{11111111-2222-3333-4444-555555555555}"), 2, 8,
                                       0x409, "Quarvelle TellanLib200 ActiveX"};
  ClassRegistration control;
  control.clsid = *Guid::Parse("{AAAAAAAA-0000-0000-0000-000000000001}");
  control.progId = "TELLANLIB200.TellanLib200Ctrl.1";
  control.userTypeName = "TellanLib200 Control";
  control.control = true;
  control.insertable = true;
  control.miscStatus = 0x20591;
  control.toolboxBitmap = 1;
  control.withTypeLib = true;
  ClassRegistration page;
  page.clsid = *Guid::Parse("{AAAAAAAA-0000-0000-0000-000000000002}");
  page.progId = "TELLANLIB200.TellanLib200PropPage.1";
  page.userTypeName = "TellanLib200 Property Page";
  // The order matters to the tests: index 0 is the control, index 1 the page.
  server.classes = {control, page};
  return server;
}

class RegistrationTest : public ::testing::Test {
 protected:
  // A text file is enough, because registration needs the path to exist but does not load the
  // file.
  void SetUp() override {
    library = (home.root() / "libserver.so").string();
    std::ofstream(library) << "not really a library";
  }
  RegistryStore Store() {
    RegistryStore s;
    EXPECT_EQ(registry.Load(s), S_OK);
    return s;
  }
  // Declared before registry because members are built in order, and the default path comes from
  // the environment that the temporary home sets up.
  testing::TempHome home;
  Registry registry = Registry::Default();
  std::string library;
};

TEST_F(RegistrationTest, RegisterRecordsClassesTypeLibraryAndProgIds) {
  ASSERT_EQ(RegisterServer(ControlLikeServer(), library, registry), S_OK);
  const RegistryStore s = Store();
  const Guid control = ControlLikeServer().classes[0].clsid;
  EXPECT_EQ(ClsidFromProgId(s, "tellanlib200.tellanlib200ctrl.1"), control);
  const auto c = FindClass(s, control);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->libraryPath, library);
  EXPECT_EQ(c->progId, "TELLANLIB200.TellanLib200Ctrl.1");
  EXPECT_EQ(c->userTypeName, "TellanLib200 Control");
  // The server description above sets no threading model; Apartment is what registration records
  // on its own.
  EXPECT_EQ(c->threadingModel, "Apartment");
  EXPECT_TRUE(c->control);
  EXPECT_TRUE(c->insertable);
  EXPECT_EQ(c->miscStatus, 0x20591u);
  EXPECT_EQ(c->typeLib, ControlLikeServer().typeLib->libid);
  EXPECT_EQ(c->typeLibVersion, "2.8");
  EXPECT_EQ(s.GetValue("CLSID\\" + control.ToString() + "\\ToolboxBitmap32"), library + ", 1");
  EXPECT_EQ(ListClasses(s).size(), 2u);
  const auto libs = ListTypeLibs(s);
  ASSERT_EQ(libs.size(), 1u);
  EXPECT_EQ(libs[0].version, "2.8");
  EXPECT_EQ(libs[0].lcid, 0x409u);
  EXPECT_EQ(libs[0].helpString, "Quarvelle TellanLib200 ActiveX");
  EXPECT_EQ(libs[0].path, library);

  // Registering again replaces, it does not pile up.
  ASSERT_EQ(RegisterServer(ControlLikeServer(), library, registry), S_OK);
  EXPECT_EQ(ListClasses(Store()).size(), 2u);
}

TEST_F(RegistrationTest, UnregisterRemovesOnlyWhatIsOurs) {
  ASSERT_EQ(RegisterServer(ControlLikeServer(), library, registry), S_OK);
  // Another server has since taken over the page's ProgID: it must survive our unregistration.
  ServerRegistration other;
  // Same ProgID as the page but a different class id: registering it points the ProgID at the new
  // class.
  ClassRegistration taker;
  taker.clsid = *Guid::Parse("{BBBBBBBB-0000-0000-0000-000000000009}");
  taker.progId = "TELLANLIB200.TellanLib200PropPage.1";
  other.classes = {taker};
  ASSERT_EQ(RegisterServer(other, library, registry), S_OK);

  ASSERT_EQ(UnregisterServer(ControlLikeServer(), registry), S_OK);
  RegistryStore s = Store();
  EXPECT_FALSE(ClsidFromProgId(s, "TELLANLIB200.TellanLib200Ctrl.1"));
  EXPECT_FALSE(FindClass(s, ControlLikeServer().classes[0].clsid));
  EXPECT_TRUE(ListTypeLibs(s).empty());
  EXPECT_FALSE(s.KeyExists("TypeLib\\" + ControlLikeServer().typeLib->libid.ToString()));
  // The page's own class goes, but its ProgID now names another class id and is left in place.
  EXPECT_EQ(ClsidFromProgId(s, "TELLANLIB200.TellanLib200PropPage.1"), taker.clsid);
  EXPECT_EQ(UnregisterServer(ControlLikeServer(), registry), S_OK);  // nothing left: still fine
}

TEST_F(RegistrationTest, FailuresNameThePartThatFailed) {
  std::string error;
  EXPECT_EQ(RegisterServer(ControlLikeServer(), library + ".missing", registry, &error),
            SELFREG_E_TYPELIB);
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_EQ(RegisterServer(ControlLikeServer(), "relative/lib.so", registry), SELFREG_E_TYPELIB);

  ServerRegistration badClass = ControlLikeServer();
  // Only the second class is bad, yet the first is not written either: the classes go in together
  // or not at all.
  badClass.classes[1].progId = "9starts.with.digit";
  EXPECT_EQ(RegisterServer(badClass, library, registry, &error), SELFREG_E_CLASS);
  // The type library went in first and stays; no class was written.
  EXPECT_EQ(ListTypeLibs(Store()).size(), 1u);
  EXPECT_TRUE(ListClasses(Store()).empty());

  ServerRegistration noLib = ControlLikeServer();
  noLib.typeLib.reset();
  noLib.classes[0].clsid = Guid{};
  EXPECT_EQ(RegisterServer(noLib, library, registry), SELFREG_E_CLASS);

  // A registry that cannot be written.
  std::ofstream(home.root() / "blocked") << "x";
  Registry blocked(home.root() / "blocked" / "registry");
  EXPECT_EQ(RegisterServer(ControlLikeServer(), library, blocked), SELFREG_E_TYPELIB);
  EXPECT_EQ(UnregisterServer(ControlLikeServer(), blocked), SELFREG_E_TYPELIB);
  ServerRegistration classesOnly = ControlLikeServer();
  classesOnly.typeLib.reset();
  EXPECT_EQ(RegisterServer(classesOnly, library, blocked), SELFREG_E_CLASS);
  EXPECT_EQ(UnregisterServer(classesOnly, blocked), SELFREG_E_CLASS);
}

// A registry file with a line the reader cannot parse is never rewritten: the rewritten file
// would lose the line, and whatever another program kept in it. Registration fails naming the
// line, the file stays byte for byte, and reading still finds what parses.
TEST_F(RegistrationTest, AFileWithLinesThatDoNotParseIsNeverRewritten) {
  const std::string other = "[CLSID\\{OTHER}\\InprocServer32]\n@=\"/usr/lib/other.so\"\n";
  std::string randomBytes;
  std::mt19937 random(99);
  // The cast keeps the low byte, so line ends and NULs can occur too; the seed is fixed, so the
  // bytes are the same on each run.
  for (int i = 0; i < 600; ++i) randomBytes += static_cast<char>(random());
  struct Case {
    const char* what;
    std::string text;
    // -1: damaged, but the test does not pin the line.
    int badLine;  // 0: the file is sound and registration goes on
  };
  const Case cases[] = {
      {"a bad escape", "tellan-registry 1\n" + other + "\"Note\"=\"C:\\q\"\n", 4},
      {"a key line without its bracket", "tellan-registry 1\n[CLSID\\{X}\n" + other, 2},
      {"a value before any key", "@=\"lost\"\n" + other, 1},
      {"a newer format", "tellan-registry 2\n" + other, 1},
      {"random bytes", randomBytes, -1},
      {"comments, blank lines and CRLF", "# mine\r\n\r\n; also mine\n" + other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(registry.path().parent_path());
    // The temporary stream truncates the file left by the previous case and closes at the end of
    // this statement, before registration reads it.
    std::ofstream(registry.path(), std::ios::binary) << c.text;
    std::string error;
    const HRESULT hr = RegisterServer(ControlLikeServer(), library, registry, &error);
    std::ifstream in(registry.path(), std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    if (c.badLine == 0) {
      EXPECT_EQ(hr, S_OK) << error;
      EXPECT_EQ(Store().GetValue("CLSID\\{OTHER}\\InprocServer32"), "/usr/lib/other.so");
      continue;
    }
    EXPECT_EQ(hr, SELFREG_E_TYPELIB);
    EXPECT_EQ(after, c.text);
    EXPECT_NE(error.find(registry.path().string() + " line "), std::string::npos) << error;
    if (c.badLine > 0) {
      EXPECT_NE(error.find(" line " + std::to_string(c.badLine) + " cannot be read"),
                std::string::npos)
          << error;
      EXPECT_EQ(Store().GetValue("CLSID\\{OTHER}\\InprocServer32"), "/usr/lib/other.so");
    }
    // Removing keys would rewrite the file too, so it is refused in the same way.
    EXPECT_EQ(UnregisterServer(ControlLikeServer(), registry), SELFREG_E_TYPELIB);
  }
}

TEST(ProgIdTest, OnlyPlainNamesAreProgIds) {
  for (const char* ok : {"TELLANLIB200.TellanLib200Ctrl.1", "a", "Toy_Server.Counter"}) {
    EXPECT_TRUE(IsValidProgId(ok)) << ok;
  }
  // clsid and TypeLib are top-level keys of the registry itself, so they are barred in any letter
  // case. The last name has 40 characters, one more than the 39 COM allows.
  for (const char* bad : {"", "1abc", "a\\b", "a b", "clsid", "TypeLib", "{A}",
                          "a234567890123456789012345678901234567890"}) {
    EXPECT_FALSE(IsValidProgId(bad)) << bad;
  }
}

}  // namespace
}  // namespace tellan
