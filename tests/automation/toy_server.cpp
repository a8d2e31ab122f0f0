// A toy in-process server: one creatable class with a method, properties and an event, and a
// registered class it does not serve (like the control's property page). Built as a loadable
// module that exports the four entry points, as the control library does.
#include "tests/automation/toy_server.h"

#include <memory>
#include <string>

#include "tellanlib200/automation/connection_point.h"
#include "tellanlib200/automation/inproc_server.h"

namespace {

using namespace tellan;
using namespace tellan::testing;

class CounterEvents {
 public:
  virtual ~CounterEvents() = default;
  virtual void OnChanged(std::int32_t total) = 0;
};

// Bridges the typed event to late-bound clients: Counter fires OnChanged as a C++ call, and the
// advised sink receives it as an Invoke. The adapter shares ownership of the sink, so the sink
// lives at least as long as the adapter.
class CounterEventsToDispatch : public CounterEvents {
 public:
  explicit CounterEventsToDispatch(std::shared_ptr<DispatchSink> sink) : sink_(std::move(sink)) {}
  // The 1 is the DISPID of the event. It is separate from the 1 that DispatchMap gives to Add, so
  // the two can change independently.
  void OnChanged(std::int32_t total) override { sink_->Invoke(1, EventArgs(total)); }

 private:
  std::shared_ptr<DispatchSink> sink_;
};

class Counter : public DispatchObjectImpl<Counter> {
 public:
  static const DispatchTable<Counter>& DispatchMap() {
    // The lambda fills the table once, on the first call, and all Counter objects then share it.
    // Clients call members by these ids, so a new member needs an unused number.
    static const DispatchTable<Counter> table = [] {
      DispatchTable<Counter> t;
      t.Method(1, "Add", &Counter::Add).ParamNames({"Amount"});
      t.Property(2, "Name", &Counter::GetName, &Counter::SetName);
      t.ReadOnlyProperty(3, "Total", &Counter::GetTotal);
      t.Method(4, "Fail", &Counter::Fail);
      return t;
    }();
    return table;
  }
  std::uint32_t Advise(std::shared_ptr<DispatchSink> sink) override {
    // A null sink gets cookie 0 and no adapter, because OnChanged would dereference it at the next
    // Fire.
    return sink ? events_.Advise(std::make_shared<CounterEventsToDispatch>(std::move(sink))) : 0;
  }
  bool Unadvise(std::uint32_t cookie) override { return events_.Unadvise(cookie); }

 private:
  std::int32_t Add(std::int32_t amount) {
    total_ += amount;
    // The total is stored before the event fires, so a sink sees the new value: Add(5) on a new
    // counter fires OnChanged(5) and then returns 5.
    events_.Fire(&CounterEvents::OnChanged, total_);
    return total_;
  }
  std::string GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  std::int32_t GetTotal() const { return total_; }
  void Fail() { throw AutomationError::Numbered(1004, "Out of Memory"); }

  std::int32_t total_ = 0;
  std::string name_ = "counter";
  ConnectionPoint<CounterEvents> events_;
};

ServerRegistration ToyRegistration() {
  ServerRegistration server;
  server.typeLib = TypeLibRegistration{*Guid::Parse(kToyTypeLib), 1, 0, 0x409, "Toy server"};
  ClassRegistration counter;
  // The result of Parse is dereferenced without a check, so the GUID constants in toy_server.h
  // must stay well-formed.
  counter.clsid = *Guid::Parse(kToyCounterClsid);
  counter.progId = kToyCounterProgId;
  counter.userTypeName = "Toy Counter";
  counter.control = true;
  counter.miscStatus = 0x20591;
  counter.withTypeLib = true;
  ClassRegistration page;
  page.clsid = *Guid::Parse(kToyPageClsid);
  page.progId = kToyPageProgId;
  page.userTypeName = "Toy Counter Page";
  server.classes = {counter, page};
  return server;
}

InprocServer& Server() {
  static InprocServer server(ToyRegistration());
  // The comma expression turns the AddClass call into an initialiser, so it runs once, after the
  // server above is built, however often Server() is called.
  static const bool classesAdded = (server.AddClass<Counter>(*Guid::Parse(kToyCounterClsid)), true);
  (void)classesAdded;
  return server;
}

}  // namespace

extern "C" tellan::HRESULT DllGetClassObject(const tellan::Guid* clsid,
                                             std::shared_ptr<tellan::ClassFactory>* factory) {
  return Server().GetClassObject(clsid, factory);
}
extern "C" tellan::HRESULT DllCanUnloadNow() { return Server().CanUnloadNow(); }
extern "C" tellan::HRESULT DllRegisterServer() { return Server().Register(); }
extern "C" tellan::HRESULT DllUnregisterServer() { return Server().Unregister(); }
// For the tests only: how many objects of this server are alive.
extern "C" long ToyServerLiveObjects() { return Server().LiveObjects(); }
