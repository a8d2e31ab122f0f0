#include "tellanlib200/automation/object_client.h"

#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>

#include "tellanlib200/automation/inproc_server.h"
#include "tellanlib200/automation/registration.h"

namespace tellan {
namespace {

std::string LoaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown loader error";
}

// Why `path` cannot be a server library, or "". Only a regular file is loaded: the loader would
// wait for ever on a FIFO (its open blocks until a writer comes) and read a device without end.
std::string NotALibraryFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "no library file " + path;
  if (!S_ISREG(st.st_mode)) return "not a library file (not a regular file): " + path;
  return "";
}

// One loaded server library, shared by the objects made from it.
class LoadedLibrary {
 public:
  LoadedLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  ~LoadedLibrary() {
    // A server that still has objects or locks (say, one an object handed out) must stay.
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle_, "DllCanUnloadNow"));
    if (canUnload == nullptr || canUnload() == S_OK) ::dlclose(handle_);
  }

  void* Symbol(const char* name) const { return ::dlsym(handle_, name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_;
};

// The libraries loaded for live objects, by path: a second object reuses the first's load.
std::shared_ptr<LoadedLibrary> Load(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<LoadedLibrary>> loaded;
  std::lock_guard lock(mutex);
  if (auto existing = loaded[path].lock()) return existing;
  if (const std::string bad = NotALibraryFile(path); !bad.empty()) {
    throw AutomationError(CO_E_DLLNOTFOUND, "cannot load " + path + ": " + bad);
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw AutomationError(CO_E_DLLNOTFOUND, "cannot load " + path + ": " + LoaderError());
  }
  auto library = std::make_shared<LoadedLibrary>(path, handle);
  loaded[path] = library;
  return library;
}

[[noreturn]] void NotRegistered(std::string_view what, const Registry& registry) {
  throw AutomationError(REGDB_E_CLASSNOTREG, "Class not registered: " + std::string(what) +
                                                 " (registry " + registry.path().string() + ")");
}

std::shared_ptr<IDispatchObject> Create(const Guid& clsid, std::string_view asNamed,
                                        const RegistryStore& store, const Registry& registry) {
  const std::optional<RegisteredClass> registered = FindClass(store, clsid);
  if (!registered || registered->libraryPath.empty()) NotRegistered(asNamed, registry);

  std::shared_ptr<LoadedLibrary> library = Load(registered->libraryPath);
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(library->Symbol("DllGetClassObject"));
  if (getClassObject == nullptr) {
    throw AutomationError(CO_E_ERRORINDLL, library->path() + " does not export DllGetClassObject");
  }
  std::shared_ptr<IDispatchObject> object;
  {
    // The factory's code lives in the library: it is released while the library is held.
    std::shared_ptr<ClassFactory> factory;
    HRESULT hr = getClassObject(&clsid, &factory);
    if (Succeeded(hr) && !factory) hr = E_POINTER;
    if (Failed(hr)) {
      throw AutomationError(hr, "DllGetClassObject of " + library->path() + " failed for " +
                                    std::string(asNamed) + ": " + FormatHResult(hr));
    }
    hr = factory->CreateInstance(object);
    if (Succeeded(hr) && !object) hr = E_POINTER;
    if (Failed(hr)) {
      throw AutomationError(hr, "cannot create " + std::string(asNamed) + ": " + FormatHResult(hr));
    }
  }
  // The object is released before the library: members are destroyed in reverse order.
  struct Holder {
    std::shared_ptr<LoadedLibrary> library;
    std::shared_ptr<IDispatchObject> object;
  };
  auto holder = std::make_shared<Holder>(Holder{std::move(library), std::move(object)});
  return std::shared_ptr<IDispatchObject>(holder, holder->object.get());
}

RegistryStore LoadStore(const Registry& registry) {
  RegistryStore store;
  std::string error;
  if (HRESULT hr = registry.Load(store, &error); Failed(hr)) throw AutomationError(hr, error);
  return store;
}

HRESULT CallEntryPoint(const std::string& path, const char* entry, std::string* error) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    if (error) *error = "no library file " + path;
    return CO_E_DLLNOTFOUND;
  }
  if (const std::string bad = NotALibraryFile(resolved); !bad.empty()) {
    if (error) *error = bad;
    return CO_E_DLLNOTFOUND;
  }
  void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = "cannot load " + path + ": " + LoaderError();
    return CO_E_DLLNOTFOUND;
  }
  auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entry));
  HRESULT hr = CO_E_ERRORINDLL;
  if (fn == nullptr) {
    if (error) *error = path + " does not export " + entry;
  } else {
    hr = fn();
    if (Failed(hr) && error) {
      *error = std::string(entry) + " of " + path + " failed: " + FormatHResult(hr);
      // The entry point gives only its code; a registry it refused to rewrite says why.
      std::string why;
      if (Failed(Registry::Default().CheckWhole(&why))) *error += " (" + why + ")";
    }
  }
  ::dlclose(handle);
  return hr;
}

}  // namespace

std::shared_ptr<IDispatchObject> CreateObject(std::string_view what, const Registry& registry) {
  if (const std::optional<Guid> clsid = Guid::Parse(what)) {
    return Create(*clsid, what, LoadStore(registry), registry);
  }
  if (!IsValidProgId(what)) {
    throw AutomationError(CO_E_CLASSSTRING, "Invalid class string: \"" + std::string(what) + "\"");
  }
  const RegistryStore store = LoadStore(registry);
  const std::optional<Guid> clsid = ClsidFromProgId(store, what);
  if (!clsid) NotRegistered(what, registry);
  return Create(*clsid, what, store, registry);
}

std::shared_ptr<IDispatchObject> CreateObject(std::string_view what) {
  return CreateObject(what, Registry::Default());
}

std::shared_ptr<IDispatchObject> CreateObject(const Guid& clsid, const Registry& registry) {
  return Create(clsid, clsid.ToString(), LoadStore(registry), registry);
}

HRESULT RegisterLibrary(const std::string& path, std::string* error) {
  return CallEntryPoint(path, "DllRegisterServer", error);
}

HRESULT UnregisterLibrary(const std::string& path, std::string* error) {
  return CallEntryPoint(path, "DllUnregisterServer", error);
}

}  // namespace tellan
