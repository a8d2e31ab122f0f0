/*
 * Writes, removes and looks up the registry keys that describe a library's classes and its type
 * library. RegisterServer and UnregisterServer make their edits inside callbacks given to
 * Registry::Update, one update for the type library and then one for all the classes, so the
 * second runs only if the first succeeded. The lookups work on a RegistryStore the caller has
 * already loaded and touch no file. ClassKey and TypeLibVersionKey build the paths for both
 * writing and removing, so a change to either must still match keys already registered.
 */
#include "tellanlib200/automation/registration.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "tellanlib200/automation/ascii.h"

namespace tellan {
namespace {

std::string ClassKey(const Guid& clsid) { return "CLSID\\" + clsid.ToString(); }

// Versions and locales are written in hex, as the platform writes them ("2.8", "409").
std::string Hex(std::uint32_t v) {
  // A 32-bit value needs at most 8 hex digits and the terminator.
  char text[12];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
  return text;
}

// Both parts are hex: major 2 and minor 10 give "2.a", not "2.10".
std::string VersionText(const TypeLibRegistration& lib) {
  return Hex(lib.major) + "." + Hex(lib.minor);
}

std::string TypeLibVersionKey(const TypeLibRegistration& lib) {
  return "TypeLib\\" + lib.libid.ToString() + "\\" + VersionText(lib);
}

// Lets a caller set the optional message and return the code in one statement; `error` may be
// null.
HRESULT Fail(HRESULT code, std::string* error, const std::string& text) {
  if (error) *error = text;
  return code;
}

// An absolute path of an existing regular file, or a reason why not.
std::string CheckLibrary(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return "the library path \"" + path + "\" is not absolute";
  // With the error code overload, a path that cannot be examined counts as no file instead of
  // throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "no library file \"" + path + "\"";
  return {};
}

}  // namespace

bool IsValidProgId(std::string_view progId) {
  if (progId.empty() || progId.size() > 39 || (progId.front() >= '0' && progId.front() <= '9')) {
    return false;
  }
  // The registry's own top-level keys cannot be ProgIDs.
  if (EqualsIgnoreCase(progId, "CLSID") || EqualsIgnoreCase(progId, "TypeLib")) return false;
  // Backslash is not accepted, so a ProgID always names a single top-level key. That matters
  // because registering and unregistering delete the whole tree under it.
  for (char c : progId) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

HRESULT RegisterServer(const ServerRegistration& server, const std::string& libraryPath,
                       Registry& registry, std::string* error) {
  if (const std::string bad = CheckLibrary(libraryPath); !bad.empty()) {
    // Checked before anything is written. The code names the part that would have been registered
    // first.
    return Fail(server.typeLib ? SELFREG_E_TYPELIB : SELFREG_E_CLASS, error, bad);
  }
  const std::string folder = std::filesystem::path(libraryPath).parent_path().string();

  if (server.typeLib) {
    const TypeLibRegistration& lib = *server.typeLib;
    if (lib.libid.IsNull()) return Fail(SELFREG_E_TYPELIB, error, "the type library has no id");
    const HRESULT hr = registry.Update(
        [&](RegistryStore& store) {
          const std::string key = TypeLibVersionKey(lib);
          // Clears this version alone; other versions under the same library id stay registered.
          store.DeleteTree(key);
          store.SetValue(key, "", lib.helpString);
          // For version 2.8 and lcid 1033 the key is TypeLib\{libid}\2.8\409\linux.
          store.SetValue(key + "\\" + Hex(lib.lcid) + "\\linux", "", libraryPath);
          store.SetValue(key + "\\FLAGS", "", "0");
          store.SetValue(key + "\\HELPDIR", "", folder);
          return S_OK;
        },
        error);
    // The code from Update is replaced by the one for this part; the cause remains in `error`.
    if (Failed(hr)) return SELFREG_E_TYPELIB;
  }

  // All classes are checked before the update starts, so one bad entry leaves the class keys as
  // they were.
  for (const ClassRegistration& c : server.classes) {
    if (c.clsid.IsNull()) return Fail(SELFREG_E_CLASS, error, "a class has no class id");
    if (!c.progId.empty() && !IsValidProgId(c.progId)) {
      return Fail(SELFREG_E_CLASS, error, "bad ProgID \"" + c.progId + "\"");
    }
  }
  const HRESULT hr = registry.Update(
      [&](RegistryStore& store) {
        for (const ClassRegistration& c : server.classes) {
          const std::string key = ClassKey(c.clsid);
          store.DeleteTree(key);  // nothing of an older registration of the class survives
          store.SetValue(key, "", c.userTypeName);
          store.SetValue(key + "\\InprocServer32", "", libraryPath);
          store.SetValue(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
          if (c.control) store.CreateKey(key + "\\Control");
          if (c.insertable) store.CreateKey(key + "\\Insertable");
          if (c.miscStatus) {
            store.SetValue(key + "\\MiscStatus", "", "0");
            store.SetValue(key + "\\MiscStatus\\1", "", std::to_string(*c.miscStatus));
          }
          if (c.toolboxBitmap) {
            store.SetValue(key + "\\ToolboxBitmap32", "",
                           libraryPath + ", " + std::to_string(*c.toolboxBitmap));
          }
          // A class that asks for the type library gets these keys only if the server has one.
          if (c.withTypeLib && server.typeLib) {
            store.SetValue(key + "\\TypeLib", "", server.typeLib->libid.ToString());
            store.SetValue(key + "\\Version", "", VersionText(*server.typeLib));
          }
          if (!c.progId.empty()) {
            store.SetValue(key + "\\ProgID", "", c.progId);
            // The ProgID is taken over whole, even if it named another class before. If two
            // classes in the list share it, the later one keeps it.
            store.DeleteTree(c.progId);
            store.SetValue(c.progId, "", c.userTypeName);
            store.SetValue(c.progId + "\\CLSID", "", c.clsid.ToString());
            if (c.insertable) store.CreateKey(c.progId + "\\Insertable");
          }
        }
        return S_OK;
      },
      error);
  return Failed(hr) ? SELFREG_E_CLASS : S_OK;
}

HRESULT UnregisterServer(const ServerRegistration& server, Registry& registry, std::string* error) {
  if (server.typeLib) {
    const TypeLibRegistration& lib = *server.typeLib;
    const HRESULT hr = registry.Update(
        [&](RegistryStore& store) {
          store.DeleteTree(TypeLibVersionKey(lib));
          const std::string libKey = "TypeLib\\" + lib.libid.ToString();
          // The library id's own key goes once its last version is gone; while another version
          // remains, it has to stay.
          if (store.KeyExists(libKey) && store.SubKeys(libKey).empty()) store.DeleteTree(libKey);
          return S_OK;
        },
        error);
    if (Failed(hr)) return SELFREG_E_TYPELIB;
  }
  const HRESULT hr = registry.Update(
      [&](RegistryStore& store) {
        for (const ClassRegistration& c : server.classes) {
          // A missing or unreadable ProgID gives an empty optional, which equals no class id, so
          // the key is then left alone.
          if (!c.progId.empty() && ClsidFromProgId(store, c.progId) == c.clsid) {
            store.DeleteTree(c.progId);
          }
          store.DeleteTree(ClassKey(c.clsid));
        }
        return S_OK;
      },
      error);
  return Failed(hr) ? SELFREG_E_CLASS : S_OK;
}

// The name is validated before it becomes part of a path, so a bad ProgID is answered like an
// unregistered one.
std::optional<Guid> ClsidFromProgId(const RegistryStore& store, std::string_view progId) {
  if (!IsValidProgId(progId)) return std::nullopt;
  const std::optional<std::string> text = store.GetValue(std::string(progId) + "\\CLSID");
  return text ? Guid::Parse(*text) : std::nullopt;
}

// Only a missing class key gives nullopt. Missing values become empty strings, so a partly
// recorded class is still returned.
std::optional<RegisteredClass> FindClass(const RegistryStore& store, const Guid& clsid) {
  const std::string key = ClassKey(clsid);
  if (!store.KeyExists(key)) return std::nullopt;
  RegisteredClass c;
  c.clsid = clsid;
  c.userTypeName = store.GetValue(key).value_or("");
  c.libraryPath = store.GetValue(key + "\\InprocServer32").value_or("");
  c.threadingModel = store.GetValue(key + "\\InprocServer32", "ThreadingModel").value_or("");
  c.progId = store.GetValue(key + "\\ProgID").value_or("");
  c.control = store.KeyExists(key + "\\Control");
  c.insertable = store.KeyExists(key + "\\Insertable");
  if (const auto misc = store.GetValue(key + "\\MiscStatus\\1")) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(misc->data(), misc->data() + misc->size(), value);
    // Accepted only if the whole text is a decimal number that fits 32 bits; otherwise the status
    // stays unset.
    if (ec == std::errc() && end == misc->data() + misc->size()) c.miscStatus = value;
  }
  if (const auto lib = store.GetValue(key + "\\TypeLib")) c.typeLib = Guid::Parse(*lib);
  c.typeLibVersion = store.GetValue(key + "\\Version").value_or("");
  return c;
}

// Subkeys of CLSID that do not parse as ids are passed over, and the result follows the order of
// SubKeys.
std::vector<RegisteredClass> ListClasses(const RegistryStore& store) {
  std::vector<RegisteredClass> classes;
  for (const std::string& name : store.SubKeys("CLSID")) {
    if (const auto clsid = Guid::Parse(name)) {
      if (auto c = FindClass(store, *clsid)) classes.push_back(std::move(*c));
    }
  }
  return classes;
}

std::vector<RegisteredTypeLib> ListTypeLibs(const RegistryStore& store) {
  std::vector<RegisteredTypeLib> libs;
  for (const std::string& name : store.SubKeys("TypeLib")) {
    const auto libid = Guid::Parse(name);
    if (!libid) continue;
    const std::string libKey = "TypeLib\\" + name;
    for (const std::string& version : store.SubKeys(libKey)) {
      const std::string versionKey = libKey + "\\" + version;
      RegisteredTypeLib lib;
      lib.libid = *libid;
      lib.version = version;
      lib.helpString = store.GetValue(versionKey).value_or("");
      for (const std::string& sub : store.SubKeys(versionKey)) {
        std::uint32_t lcid = 0;
        // A subkey counts as a locale when its whole name is hex: "409" gives 1033. "FLAGS" starts
        // with the hex digit F but stops at L, so the end test is what rejects it. With several
        // locales, the last one in key order supplies lcid and path.
        const auto [end, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), lcid, 16);
        if (ec != std::errc() || end != sub.data() + sub.size()) continue;  // FLAGS, HELPDIR
        lib.lcid = lcid;
        lib.path = store.GetValue(versionKey + "\\" + sub + "\\linux").value_or("");
      }
      libs.push_back(std::move(lib));
    }
  }
  return libs;
}

}  // namespace tellan
