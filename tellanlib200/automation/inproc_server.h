#pragma once
// The four entry points of an in-process server library, exported with C linkage, and
// InprocServer, which implements them for a library's classes.
//
// A server library (libtellanlib200.so; the toy server of the tests) defines exactly these four
// functions at global scope, with these signatures:
//
//   DllGetClassObject(clsid, factory)  the class factory of `*clsid` into `*factory`: S_OK, or
//                                      CLASS_E_CLASSNOTAVAILABLE for a class it does not serve,
//                                      E_POINTER for a null argument
//   DllCanUnloadNow()                  S_OK when no object it made is alive and no factory
//                                      holds a lock, S_FALSE otherwise
//   DllRegisterServer()                registers its type library and classes in the user's
//                                      registry: S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS
//   DllUnregisterServer()              removes them, with the same codes
//
// Written with InprocServer, e.g. in the control library:
//
//   namespace {
//   tellan::InprocServer& Server() {
//     // A function-local static: it must live in the library's own memory (see below).
//     static tellan::InprocServer server(MakeServerRegistration());   // type library + classes
//     static const bool classes = (server.AddClass<CTellanLib200Ctrl>(kControlClsid), true);
//     (void)classes;
//     return server;
//   }
//   }  // namespace
//   extern "C" tellan::HRESULT DllGetClassObject(const tellan::Guid* clsid,
//                                                std::shared_ptr<tellan::ClassFactory>* factory) {
//     return Server().GetClassObject(clsid, factory);
//   }
//   extern "C" tellan::HRESULT DllCanUnloadNow() { return Server().CanUnloadNow(); }
//   extern "C" tellan::HRESULT DllRegisterServer() { return Server().Register(); }
//   extern "C" tellan::HRESULT DllUnregisterServer() { return Server().Unregister(); }
//
// Clients never call these directly: CreateObject (object_client.h) and tellanreg load the
// library and look them up by name.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tellanlib200/automation/class_factory.h"
#include "tellanlib200/automation/guid.h"
#include "tellanlib200/automation/registration.h"

extern "C" {
tellan::HRESULT DllGetClassObject(const tellan::Guid* clsid,
                                  std::shared_ptr<tellan::ClassFactory>* factory);
tellan::HRESULT DllCanUnloadNow();
tellan::HRESULT DllRegisterServer();
tellan::HRESULT DllUnregisterServer();
}

namespace tellan {

using DllGetClassObjectFn = HRESULT (*)(const Guid*, std::shared_ptr<ClassFactory>*);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

class InprocServer {
 public:
  using Creator = std::function<std::shared_ptr<IDispatchObject>()>;

  // The library's file is found from the address of this object, so it must be an object of
  // the server library itself (a static there), not one allocated on the heap.
  explicit InprocServer(ServerRegistration registration);
  InprocServer(const InprocServer&) = delete;
  InprocServer& operator=(const InprocServer&) = delete;

  // Makes objects of class `clsid` available to DllGetClassObject.
  void AddClass(const Guid& clsid, Creator create);
  template <class T>
  void AddClass(const Guid& clsid) {
    AddClass(clsid, [] { return std::make_shared<T>(); });
  }

  HRESULT GetClassObject(const Guid* clsid, std::shared_ptr<ClassFactory>* factory);
  HRESULT CanUnloadNow() const;
  // RegisterServer / UnregisterServer of registration.h in the user's registry.
  HRESULT Register(std::string* error = nullptr);
  HRESULT Unregister(std::string* error = nullptr);

  // The absolute path of the library file this object lives in ("" if it cannot be found).
  std::string ModulePath() const;
  // Objects made by this server that are still alive.
  long LiveObjects() const { return objects_.load(); }

 private:
  class Factory;

  ServerRegistration registration_;
  std::map<Guid, Creator> classes_;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

}  // namespace tellan
