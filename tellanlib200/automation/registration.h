#pragma once
// Registration of in-process servers in the per-user registry, and the lookups clients make.
//
// What a server registers, in the registry's own layout (keys under the registry's top):
//   CLSID\{clsid}                      @ = user type name
//   CLSID\{clsid}\InprocServer32       @ = library file, "ThreadingModel" = e.g. "Apartment"
//   CLSID\{clsid}\ProgID               @ = ProgID
//   CLSID\{clsid}\Control, \Insertable present for controls / insertable objects
//   CLSID\{clsid}\MiscStatus           @ = "0";  \MiscStatus\1  @ = misc status (decimal)
//   CLSID\{clsid}\ToolboxBitmap32      @ = "<library file>, <resource id>"
//   CLSID\{clsid}\TypeLib, \Version    @ = type library id, "major.minor"
//   <ProgID>                           @ = user type name;  <ProgID>\CLSID  @ = {clsid}
//   TypeLib\{libid}\<major.minor>      @ = help string
//   TypeLib\{libid}\<major.minor>\<lcid hex>\linux   @ = library file
//   TypeLib\{libid}\<major.minor>\FLAGS @ = "0";  \HELPDIR  @ = the library's folder
//
// RegisterServer registers the type library first, then the classes, each part in one atomic
// update of the file: SELFREG_E_TYPELIB when the type library part fails, SELFREG_E_CLASS when a
// class fails (the type library then stays registered), S_OK otherwise. UnregisterServer
// removes the type library version and the classes with the same codes; removing what is not
// registered succeeds. A ProgID key is removed only while it still names the class being removed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/guid.h"
#include "tellanlib200/automation/hresult.h"
#include "tellanlib200/automation/registry.h"

namespace tellan {

struct TypeLibRegistration {
  Guid libid;
  std::uint16_t major = 1;
  std::uint16_t minor = 0;
  std::uint32_t lcid = 0;
  std::string helpString;
};

struct ClassRegistration {
  Guid clsid;
  std::string progId;  // letters, digits, '.', '_'; at most 39; not starting with a digit
  std::string userTypeName;
  std::string threadingModel = "Apartment";
  bool control = false;
  bool insertable = false;
  std::optional<std::uint32_t> miscStatus;
  std::optional<int> toolboxBitmap;  // resource id
  bool withTypeLib = false;          // records the server's type library and version
};

struct ServerRegistration {
  std::optional<TypeLibRegistration> typeLib;
  std::vector<ClassRegistration> classes;
};

// Registers everything in `server` for the library file `libraryPath` (absolute; it must exist).
HRESULT RegisterServer(const ServerRegistration& server, const std::string& libraryPath,
                       Registry& registry, std::string* error = nullptr);
HRESULT UnregisterServer(const ServerRegistration& server, Registry& registry,
                         std::string* error = nullptr);

// True for a ProgID the registry accepts (see ClassRegistration::progId).
bool IsValidProgId(std::string_view progId);

// A class as the registry records it.
struct RegisteredClass {
  Guid clsid;
  std::string progId;
  std::string userTypeName;
  std::string libraryPath;
  std::string threadingModel;
  bool control = false;
  bool insertable = false;
  std::optional<std::uint32_t> miscStatus;
  std::optional<Guid> typeLib;
  std::string typeLibVersion;
};

struct RegisteredTypeLib {
  Guid libid;
  std::string version;  // "2.8"
  std::uint32_t lcid = 0;
  std::string helpString;
  std::string path;
};

std::optional<Guid> ClsidFromProgId(const RegistryStore& store, std::string_view progId);
std::optional<RegisteredClass> FindClass(const RegistryStore& store, const Guid& clsid);
std::vector<RegisteredClass> ListClasses(const RegistryStore& store);
std::vector<RegisteredTypeLib> ListTypeLibs(const RegistryStore& store);

}  // namespace tellan
