#pragma once
// The client side of in-process servers: creating an object of a registered class by its
// ProgID or class id, and registering or unregistering a server library (what regsvr32 does).
#include <memory>
#include <string>
#include <string_view>

#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/guid.h"
#include "tellanlib200/automation/registry.h"

namespace tellan {

// Creates an object of a registered class. `what` is a ProgID ("TELLANLIB200.TellanLib200Ctrl.1")
// or a class id in braces. The library recorded for the class is loaded (once per process and
// shared by its objects), asked for the class factory through DllGetClassObject, and asked for
// a new object. The library stays loaded while any object made from it lives; when the last one
// is released it is unloaded if its DllCanUnloadNow agrees, and otherwise stays for the life of
// the process.
//
// Throws AutomationError:
//   REGDB_E_CLASSNOTREG  "Class not registered: TELLANLIB200.TellanLib200Ctrl.1" (no such ProgID
//                        or class id, or no library recorded for it)
//   CO_E_CLASSSTRING     `what` is neither a valid ProgID nor a class id
//   REGDB_E_READREGDB    the registry file exists but cannot be read
//   CO_E_DLLNOTFOUND     the library cannot be loaded (with the loader's message)
//   CO_E_ERRORINDLL      the library does not export DllGetClassObject
//   the server's own code when DllGetClassObject or CreateInstance fails
std::shared_ptr<IDispatchObject> CreateObject(std::string_view what);
std::shared_ptr<IDispatchObject> CreateObject(std::string_view what, const Registry& registry);
std::shared_ptr<IDispatchObject> CreateObject(const Guid& clsid, const Registry& registry);

// Loads the library at `path` (made absolute) and calls its DllRegisterServer or
// DllUnregisterServer, which write the user's registry. Returns the entry point's result, or
// CO_E_DLLNOTFOUND / CO_E_ERRORINDLL when the library cannot be loaded or lacks the entry
// point; `error` then gets a one-line reason.
HRESULT RegisterLibrary(const std::string& path, std::string* error = nullptr);
HRESULT UnregisterLibrary(const std::string& path, std::string* error = nullptr);

}  // namespace tellan
