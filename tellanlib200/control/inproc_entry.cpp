// The in-process server entry points of libtellanlib200.so: automation clients find the control
// through the registry and create it with its class factory.
#include "tellanlib200/automation/inproc_server.h"
#include "tellanlib200/control/identity.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"

namespace tellan {

namespace {

Guid MustParse(const char* text) { return *Guid::Parse(text); }

ServerRegistration ControlRegistration() {
  ServerRegistration server;
  server.typeLib = TypeLibRegistration{MustParse(identity::kTypeLibId), identity::kTypeLibMajor,
                                       identity::kTypeLibMinor, identity::kTypeLibLocale,
                                       identity::kTypeLibHelpString};
  ClassRegistration control;
  control.clsid = MustParse(identity::kControlClassId);
  control.progId = identity::kControlProgId;
  control.userTypeName = identity::kUserTypeName;
  control.threadingModel = identity::kThreadingModel;
  control.control = true;
  control.insertable = identity::kInsertable;
  control.miscStatus = identity::kMiscStatus;
  control.toolboxBitmap = identity::kToolboxBitmap;
  control.withTypeLib = true;
  ClassRegistration page;
  page.clsid = MustParse(identity::kPropPageClassId);
  page.progId = identity::kPropPageProgId;
  page.userTypeName = identity::kPropPageName;
  page.threadingModel = identity::kThreadingModel;
  server.classes = {control, page};
  return server;
}

InprocServer& Server() {
  // A function-local static of the library itself: the server finds the library's file from
  // its address.
  static InprocServer server(ControlRegistration());
  static const bool classes =
      (server.AddClass<CTellanLib200Ctrl>(MustParse(identity::kControlClassId)), true);
  (void)classes;
  return server;
}

}  // namespace

}  // namespace tellan

extern "C" tellan::HRESULT DllGetClassObject(const tellan::Guid* clsid,
                                             std::shared_ptr<tellan::ClassFactory>* factory) {
  return tellan::Server().GetClassObject(clsid, factory);
}
extern "C" tellan::HRESULT DllCanUnloadNow() { return tellan::Server().CanUnloadNow(); }
extern "C" tellan::HRESULT DllRegisterServer() { return tellan::Server().Register(); }
extern "C" tellan::HRESULT DllUnregisterServer() { return tellan::Server().Unregister(); }
