// Connection points: typed and dispatch sinks on one object, and advising or unadvising from
// inside a handler while an event is being fired.
//
// The toy below is the pattern the control follows: a typed event interface, an adapter that
// turns it into events by DISPID for dispatch sinks, and DispatchObjectImpl for the rest.
#include "tellanlib200/automation/connection_point.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tellanlib200/automation/dispatch_object.h"

namespace tellan {
namespace {

// Checks connection points with a toy object whose single typed event interface serves both typed
// and dispatch sinks. Ringing the toy fires two events in order; a typed sink is called directly,
// while a dispatch sink sits behind an adapter that turns each event into an Invoke with a DISPID
// and Variant arguments. The later tests drop the toy and fire a bare connection point at sinks
// that log each ring and may run an action, to pin down what happens when sinks are added,
// removed, released or throw during a fire.
class ToyEvents {
 public:
  virtual ~ToyEvents() = default;
  virtual void OnRing(std::int16_t port) = 0;
  virtual void OnDigits(std::int16_t port, const std::string& digits) = 0;
};

// Forwards each typed event to a dispatch sink, by the event's DISPID.
class ToyEventsToDispatch : public ToyEvents {
 public:
  // Shares ownership of the sink, so the sink lives at least as long as its adapter. The handlers
  // call through the pointer unchecked, so it must not be null; Toy::Advise filters null out
  // first.
  explicit ToyEventsToDispatch(std::shared_ptr<DispatchSink> sink) : sink_(std::move(sink)) {}
  void OnRing(std::int16_t port) override { sink_->Invoke(1, EventArgs(port)); }
  void OnDigits(std::int16_t port, const std::string& digits) override {
    sink_->Invoke(2, EventArgs(port, digits));
  }

 private:
  std::shared_ptr<DispatchSink> sink_;
};

class Toy : public DispatchObjectImpl<Toy> {
 public:
  static const DispatchTable<Toy>& DispatchMap() {
    static const DispatchTable<Toy> table = [] {
      DispatchTable<Toy> t;
      t.Method(1, "Ring", &Toy::Ring);
      return t;
    }();
    return table;
  }
  // The event interface listed by the same kind of table, built on the typed interface.
  const std::vector<MemberInfo>& EventMembers() const override {
    // The DISPIDs here must agree with those ToyEventsToDispatch passes to Invoke (1 and 2).
    // Nothing ties the two together, so change them in both places.
    static const DispatchTable<ToyEvents> events = [] {
      DispatchTable<ToyEvents> t;
      t.Method(1, "OnRing", &ToyEvents::OnRing).ParamNames({"Port"});
      t.Method(2, "OnDigits", &ToyEvents::OnDigits).ParamNames({"Port", "Digits"});
      return t;
    }();
    return events.Members();
  }
  std::uint32_t Advise(std::shared_ptr<DispatchSink> sink) override {
    // Each dispatch sink gets an adapter of its own, held by the connection point. A null sink
    // connects nothing and yields 0, which callers can tell from a real cookie.
    return sink ? events.Advise(std::make_shared<ToyEventsToDispatch>(std::move(sink))) : 0;
  }
  bool Unadvise(std::uint32_t cookie) override { return events.Unadvise(cookie); }

  void Ring(std::int16_t port) {
    events.Fire(&ToyEvents::OnRing, port);
    events.Fire(&ToyEvents::OnDigits, port, std::string("12#"));
  }

  // Public so that a test can advise a typed sink directly, without the dispatch adapter.
  ConnectionPoint<ToyEvents> events;
};

struct Recorded {
  DISPID dispid;
  std::vector<Variant> args;
};

class RecordingDispatchSink : public DispatchSink {
 public:
  void Invoke(DISPID dispid, const std::vector<Variant>& args) override {
    // Stores a copy of the argument vector, so the record can be inspected after the event call
    // has returned.
    seen.push_back({dispid, args});
  }
  std::vector<Recorded> seen;
};

// A typed sink whose handler runs a test-provided action.
class ActingSink : public ToyEvents {
 public:
  // The log is held by reference and shared between sinks, so its order shows who was called
  // first. It must outlive them.
  ActingSink(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnRing(std::int16_t port) override {
    log_.push_back(name_ + ":" + std::to_string(port));
    // Runs after logging, so the call is on record even when the action throws or unadvises this
    // sink.
    if (action) action();
  }
  void OnDigits(std::int16_t, const std::string&) override {}
  std::function<void()> action;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(ConnectionPointTest, TypedAndDispatchSinksReceiveTheSameEvents) {
  Toy toy;
  std::vector<std::string> log;
  auto typed = std::make_shared<ActingSink>(log, "typed");
  auto dispatch = std::make_shared<RecordingDispatchSink>();
  toy.events.Advise(typed);
  IDispatchObject& object = toy;
  const std::uint32_t cookie = object.Advise(dispatch);
  ASSERT_NE(cookie, 0u);
  EXPECT_EQ(object.Advise(nullptr), 0u);

  ASSERT_EQ(object.Invoke(1, InvokeKind::kMethod, {std::int16_t{3}}).hr, S_OK);
  // One ring leaves one entry here but two in the dispatch sink, because ActingSink ignores
  // OnDigits.
  EXPECT_EQ(log, std::vector<std::string>{"typed:3"});
  ASSERT_EQ(dispatch->seen.size(), 2u);
  EXPECT_EQ(dispatch->seen[0].dispid, 1);
  EXPECT_EQ(dispatch->seen[0].args, std::vector<Variant>{std::int16_t{3}});
  EXPECT_EQ(dispatch->seen[1].dispid, 2);
  EXPECT_EQ(dispatch->seen[1].args, (std::vector<Variant>{std::int16_t{3}, "12#"}));

  EXPECT_TRUE(object.Unadvise(cookie));
  EXPECT_FALSE(object.Unadvise(cookie));
  toy.Ring(4);
  EXPECT_EQ(dispatch->seen.size(), 2u);

  ASSERT_EQ(object.EventMembers().size(), 2u);
  EXPECT_EQ(DescribeMember(object.EventMembers()[1]), "void OnDigits(short Port, BSTR Digits)");
}

TEST(ConnectionPointTest, ChangesDuringAFireFollowTheRules) {
  ConnectionPoint<ToyEvents> point;
  std::vector<std::string> log;
  auto a = std::make_shared<ActingSink>(log, "a");
  auto b = std::make_shared<ActingSink>(log, "b");
  auto c = std::make_shared<ActingSink>(log, "c");
  auto late = std::make_shared<ActingSink>(log, "late");
  point.Advise(a);
  const auto cookieB = point.Advise(b);
  const auto cookieC = point.Advise(c);

  // a unadvises c (not yet called) and advises `late`; b unadvises itself.
  a->action = [&] {
    point.Unadvise(cookieC);
    point.Advise(late);
    a->action = nullptr;
  };
  // Removing itself does not undo the call in progress: b:1 is still logged, and b is absent from
  // the second fire.
  b->action = [&] { point.Unadvise(cookieB); };
  point.Fire(&ToyEvents::OnRing, std::int16_t{1});
  // Sink c was removed before its turn and is skipped; `late` joined during the fire and has to
  // wait for the next one.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));

  log.clear();
  point.Fire(&ToyEvents::OnRing, std::int16_t{2});
  EXPECT_EQ(log, (std::vector<std::string>{"a:2", "late:2"}));
  // Four sinks were advised and two removed, which leaves a and late.
  EXPECT_EQ(point.Count(), 2u);
}

TEST(ConnectionPointTest, ASinkReleasedInsideItsOwnHandlerStaysAliveUntilItReturns) {
  ConnectionPoint<ToyEvents> point;
  std::vector<std::string> log;
  auto sink = std::make_shared<ActingSink>(log, "only");
  const auto cookie = point.Advise(sink);
  std::weak_ptr<ActingSink> watch = sink;
  // The lambda must not capture `sink`: the object would then own itself through its action and
  // never expire.
  sink->action = [&point, cookie, &log] {
    point.Unadvise(cookie);
    log.push_back("after unadvise");  // the handler's object must still exist here
  };
  sink.reset();  // the point holds the only reference
  point.Fire(&ToyEvents::OnRing, std::int16_t{5});
  EXPECT_EQ(log, (std::vector<std::string>{"only:5", "after unadvise"}));
  EXPECT_TRUE(watch.expired());
}

TEST(ConnectionPointTest, AThrowingSinkDoesNotStopTheOthers) {
  ConnectionPoint<ToyEvents> point;
  std::vector<std::string> log;
  std::vector<std::string> errors;
  point.SetErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  auto bad = std::make_shared<ActingSink>(log, "bad");
  bad->action = [] { throw std::runtime_error("handler failed"); };
  point.Advise(bad);
  // Advised after the bad sink, so the good one is reached only if the fire goes on past the
  // exception.
  point.Advise(std::make_shared<ActingSink>(log, "good"));
  EXPECT_NO_THROW(point.Fire(&ToyEvents::OnRing, std::int16_t{7}));
  EXPECT_EQ(log, (std::vector<std::string>{"bad:7", "good:7"}));
  EXPECT_EQ(errors, std::vector<std::string>{"handler failed"});
}

}  // namespace
}  // namespace tellan
