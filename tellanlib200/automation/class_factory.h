#pragma once
// ClassFactory: what a server's DllGetClassObject hands out for one class, to make its objects.
#include <memory>

#include "tellanlib200/automation/dispatch_object.h"
#include "tellanlib200/automation/hresult.h"

namespace tellan {

class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  // Makes a new object: S_OK with `object` set, or a failure code with `object` unchanged
  // (E_OUTOFMEMORY, or the code of an AutomationError the object's constructor threw).
  // Never throws.
  virtual HRESULT CreateInstance(std::shared_ptr<IDispatchObject>& object) = 0;
  // While locked, the server answers DllCanUnloadNow with S_FALSE. Locks count.
  virtual HRESULT LockServer(bool lock) = 0;
};

}  // namespace tellan
