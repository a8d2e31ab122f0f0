/*
 * Serves a library's classes to clients and tracks whether the library is still in use. Classes
 * are added first; GetClassObject then looks one up and hands out a Factory, whose objects and
 * locks are counted in the server's two atomics. CanUnloadNow reads those counters, while Register
 * and Unregister apply the stored registration to the default registry.
 */
#include "tellanlib200/automation/inproc_server.h"

#include <dlfcn.h>
#include <limits.h>
#include <new>
#include <stdlib.h>

namespace tellan {

// Counts the objects it makes, so that the library can say when it may be unloaded.
class InprocServer::Factory : public ClassFactory {
 public:
  // Both are kept by reference: the server must outlive the factory, and the creator is the one
  // stored in the server's map, whose elements stay in place when other classes are added.
  Factory(InprocServer& server, const Creator& create) : server_(server), create_(create) {}

  HRESULT CreateInstance(std::shared_ptr<IDispatchObject>& object) override {
    // Exceptions become result codes here, so none from the creator reaches the client.
    try {
      std::shared_ptr<IDispatchObject> made = create_();
      if (!made) return E_OUTOFMEMORY;
      // The returned pointer shares ownership with a holder that counts the object's life.
      // Built in place: a temporary Counted would count one release too many.
      struct Counted {
        Counted(std::shared_ptr<IDispatchObject> o, std::atomic<long>& c)
            : object(std::move(o)), count(c) {
          ++count;
        }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
        ~Counted() {
          // Released before the count drops, so that CanUnloadNow does not answer S_OK while the
          // object's destructor is still running.
          object.reset();
          --count;
        }
        std::shared_ptr<IDispatchObject> object;
        std::atomic<long>& count;
      };
      auto holder = std::make_shared<Counted>(std::move(made), server_.objects_);
      // Points at the object but owns the holder, so the last client reference to go destroys the
      // Counted and lowers the count.
      object = std::shared_ptr<IDispatchObject>(holder, holder->object.get());
      return S_OK;
    } catch (const AutomationError& e) {
      return e.code();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT LockServer(bool lock) override {
    if (lock)
      ++server_.locks_;
    else if (server_.locks_.load() > 0)
      --server_.locks_;
    return S_OK;
  }

 private:
  InprocServer& server_;
  const Creator& create_;
};

InprocServer::InprocServer(ServerRegistration registration)
    : registration_(std::move(registration)) {}

void InprocServer::AddClass(const Guid& clsid, Creator create) {
  // Adding a class id again replaces its creator.
  classes_[clsid] = std::move(create);
}

HRESULT InprocServer::GetClassObject(const Guid* clsid, std::shared_ptr<ClassFactory>* factory) {
  if (clsid == nullptr || factory == nullptr) return E_POINTER;
  const auto it = classes_.find(*clsid);
  if (it == classes_.end()) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    *factory = std::make_shared<Factory>(*this, it->second);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT InprocServer::CanUnloadNow() const {
  return objects_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE;
}

std::string InprocServer::ModulePath() const {
  Dl_info info{};
  // dladdr finds the loaded file whose mapping contains this address, and returns 0 when there is
  // none.
  if (::dladdr(this, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return {};
  return resolved;
}

HRESULT InprocServer::Register(std::string* error) {
  Registry registry = Registry::Default();
  return RegisterServer(registration_, ModulePath(), registry, error);
}

HRESULT InprocServer::Unregister(std::string* error) {
  Registry registry = Registry::Default();
  return UnregisterServer(registration_, registry, error);
}

}  // namespace tellan
