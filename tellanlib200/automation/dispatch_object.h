#pragma once
// IDispatchObject: what a created object shows late-bound clients (script hosts, tellanreg, the
// player): calls by DISPID, names to DISPIDs, a listing of its members and events, and the
// connection of event sinks. DispatchSink: a client's receiver of events by DISPID.
//
// A class with a DispatchTable gets the first three from DispatchObjectImpl and writes the event
// connection itself, usually by wrapping each dispatch sink in an adapter that implements the
// class's typed event interface (see connection_point.h):
//
//   class Ctrl : public DispatchObjectImpl<Ctrl> {
//    public:
//     static const DispatchTable<Ctrl>& DispatchMap();
//     std::uint32_t Advise(std::shared_ptr<DispatchSink> sink) override {
//       return sink ? events_.Advise(std::make_shared<EventsToDispatch>(std::move(sink))) : 0;
//     }
//     bool Unadvise(std::uint32_t cookie) override { return events_.Unadvise(cookie); }
//    private:
//     ConnectionPoint<CtrlEvents> events_;
//   };
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tellanlib200/automation/dispatch_table.h"

namespace tellan {

class DispatchSink {
 public:
  virtual ~DispatchSink() = default;
  // One event: its DISPID in the object's event interface and its arguments in natural order.
  // Called on the thread that fires the object's events.
  virtual void Invoke(DISPID dispid, const std::vector<Variant>& args) = 0;
};

class IDispatchObject {
 public:
  virtual ~IDispatchObject() = default;

  // A call by DISPID; see DispatchTable for the results. Never throws.
  virtual InvokeResult Invoke(DISPID dispid, InvokeKind kind, std::vector<Variant>& args) = 0;
  virtual HRESULT GetIDsOfNames(std::string_view name, DISPID& dispid) const = 0;
  virtual const std::vector<MemberInfo>& Members() const = 0;
  // The members of the event interface (methods whose DISPIDs a sink receives); none by default.
  virtual const std::vector<MemberInfo>& EventMembers() const;

  // Connects a sink to the object's events. Returns a cookie (never 0) for Unadvise, or 0 when
  // the sink is refused (a null sink). The object keeps the sink alive while it is connected.
  virtual std::uint32_t Advise(std::shared_ptr<DispatchSink> sink) = 0;
  // Disconnects; false for an unknown cookie. Allowed from inside an event handler.
  virtual bool Unadvise(std::uint32_t cookie) = 0;

  InvokeResult Invoke(DISPID dispid, InvokeKind kind, std::vector<Variant>&& args) {
    return Invoke(dispid, kind, args);
  }
};

// IDispatchObject's calls answered from T::DispatchMap(), a static const DispatchTable<T>&.
template <class T>
class DispatchObjectImpl : public IDispatchObject {
 public:
  using IDispatchObject::Invoke;
  InvokeResult Invoke(DISPID dispid, InvokeKind kind, std::vector<Variant>& args) override {
    return T::DispatchMap().Invoke(static_cast<T&>(*this), dispid, kind, args);
  }
  HRESULT GetIDsOfNames(std::string_view name, DISPID& dispid) const override {
    return T::DispatchMap().GetIDsOfNames(name, dispid);
  }
  const std::vector<MemberInfo>& Members() const override { return T::DispatchMap().Members(); }
};

// Late-bound calls by name, as a script makes them. Each throws AutomationError on failure: for
// an exception result with the member's own code and description, otherwise with the dispatch
// error (DISP_E_UNKNOWNNAME for a name the object does not have, DISP_E_TYPEMISMATCH, ...).
Variant CallMethod(IDispatchObject& object, std::string_view name, std::vector<Variant> args = {});
Variant GetProperty(IDispatchObject& object, std::string_view name);
void PutProperty(IDispatchObject& object, std::string_view name, Variant value);

}  // namespace tellan
