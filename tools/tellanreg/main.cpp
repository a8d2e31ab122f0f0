// tellanreg: registers and unregisters in-process server libraries (the control) in the user's
// registry, and lists what is registered.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "tellanlib200/automation/object_client.h"
#include "tellanlib200/automation/registration.h"
#include "tellanlib200/automation/registry.h"

namespace {

// Each command is one function that returns the exit status, and main hands that status on
// unchanged. Failures, whether a failed HRESULT with its text or an exception, end in Fail, which
// writes the line to standard error and gives 1. Results go to standard output, so the two can be
// separated.
constexpr const char* kUsage =
    "usage: tellanreg register LIBRARY.so     register the library's classes and type library\n"
    "       tellanreg unregister LIBRARY.so   remove them again\n"
    "       tellanreg list                    show what is registered\n"
    "       tellanreg members PROGID|{CLSID}  create the object and list its members and events\n"
    "       tellanreg --help                  show this text\n"
    "The registry is $XDG_DATA_HOME/tellan/registry (default ~/.local/share/tellan/registry).\n"
    "Exit status: 0 on success, 1 on failure (one line on standard error), 2 on bad usage.\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "tellanreg: %s\n", text.c_str());
  return 1;
}

// Serves both commands: remove picks the library call, and the success line is printed only once
// that call has not failed.
int Register(const std::string& path, bool remove) {
  std::string error;
  const tellan::HRESULT hr =
      remove ? tellan::UnregisterLibrary(path, &error) : tellan::RegisterLibrary(path, &error);
  if (tellan::Failed(hr)) return Fail(error);
  std::printf("%s %s\n", remove ? "unregistered" : "registered", path.c_str());
  return 0;
}

// The threading model or its substitute always comes first, so each later part can bring its own
// "; ": a control with model "Apartment" and nothing else gives "Apartment; control".
std::string Flags(const tellan::RegisteredClass& c) {
  std::string text = c.threadingModel.empty() ? "no threading model" : c.threadingModel;
  if (c.control) text += "; control";
  if (c.insertable) text += "; insertable";
  // Tests whether a value is present, not whether it is nonzero: a stored 0 still prints as 0x0.
  if (c.miscStatus) {
    // The longest text is 16 characters of prefix, 8 hex digits and the terminator, 25 bytes in
    // all.
    char misc[32];
    std::snprintf(misc, sizeof misc, "; misc status 0x%X", static_cast<unsigned>(*c.miscStatus));
    text += misc;
  }
  if (c.typeLib) text += "; type library " + c.typeLib->ToString() + " " + c.typeLibVersion;
  return text;
}

// The error_code overload does not throw, so a path that cannot be examined is marked missing too,
// as is a folder.
const char* Missing(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? "" : " [missing]";
}

int List() {
  const tellan::Registry registry = tellan::Registry::Default();
  tellan::RegistryStore store;
  std::string error;
  if (tellan::Failed(registry.Load(store, &error))) return Fail(error);
  std::printf("Registry: %s\n", registry.path().c_str());
  const auto classes = tellan::ListClasses(store);
  std::printf("Classes:%s\n", classes.empty() ? " none" : "");
  for (const auto& c : classes) {
    // The string from Flags is a temporary that lives until printf returns; its pointer must not
    // be kept beyond this statement.
    std::printf("  %s  %s  \"%s\"\n      %s%s (%s)\n", c.clsid.ToString().c_str(),
                c.progId.empty() ? "(no ProgID)" : c.progId.c_str(), c.userTypeName.c_str(),
                c.libraryPath.c_str(), Missing(c.libraryPath), Flags(c).c_str());
  }
  const auto libs = tellan::ListTypeLibs(store);
  std::printf("Type libraries:%s\n", libs.empty() ? " none" : "");
  for (const auto& lib : libs) {
    std::printf("  %s  %s  lcid 0x%X  \"%s\"\n      %s%s\n", lib.libid.ToString().c_str(),
                lib.version.c_str(), static_cast<unsigned>(lib.lcid), lib.helpString.c_str(),
                lib.path.c_str(), Missing(lib.path));
  }
  return 0;
}

int Members(const std::string& what) {
  try {
    const auto object = tellan::CreateObject(what);
    std::printf("Members of %s:\n", what.c_str());
    for (const auto& m : object->Members()) {
      std::printf("  %5d  %s\n", m.dispid, tellan::DescribeMember(m).c_str());
    }
    if (!object->EventMembers().empty()) std::printf("Events:\n");
    for (const auto& m : object->EventMembers()) {
      std::printf("  %5d  %s\n", m.dispid, tellan::DescribeMember(m).c_str());
    }
    return 0;
  } catch (const tellan::AutomationError& e) {
    const std::string code = tellan::FormatHResult(e.code());
    // The code is appended only if the description lacks it, so it is not shown twice.
    const bool named = e.description().find(code) != std::string::npos;
    return Fail(named ? e.description() : e.description() + " [" + code + "]");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Without arguments the command is empty, matches nothing below and ends in the usage text
    // with status 2.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Argument counts must match exactly: "list extra" has argc 3 and falls through to the usage
    // text.
    if (argc == 3 && command == "register") return Register(argv[2], false);
    if (argc == 3 && command == "unregister") return Register(argv[2], true);
    if (argc == 2 && command == "list") return List();
    if (argc == 3 && command == "members") return Members(argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
