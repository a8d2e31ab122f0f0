#pragma once
// ConnectionPoint<Sink>: the event connection of an object, holding any number of sinks of the
// event interface Sink (a class of virtual handlers).
//
// Fire calls each connected sink in turn, in the order they were advised. Handlers may advise
// and unadvise (also themselves) while an event is being fired:
//   - a sink unadvised during a fire is not called afterwards, not even by that fire;
//   - a sink advised during a fire is called first by the next fire.
// A sink's exception does not stop the fire or reach the code that fires: as with the platform's
// connection points, the object does not depend on what its sinks do. It is passed to the error
// handler, if one is set (tests and diagnostics), and otherwise dropped.
//
// Typed C++ sinks advise directly. Dispatch sinks (events by DISPID) are advised through an
// adapter that implements Sink and forwards each handler to DispatchSink::Invoke:
//
//   struct CtrlEvents { virtual ~CtrlEvents() = default;
//                       virtual void OnPlayStop(std::int16_t port, std::int16_t status) {} };
//   class EventsToDispatch : public CtrlEvents {
//    public:
//     explicit EventsToDispatch(std::shared_ptr<DispatchSink> sink) : sink_(std::move(sink)) {}
//     void OnPlayStop(std::int16_t port, std::int16_t status) override {
//       sink_->Invoke(13, EventArgs(port, status));
//     }
//    private:
//     std::shared_ptr<DispatchSink> sink_;
//   };
//   events_.Fire(&CtrlEvents::OnPlayStop, port, status);
//
// Thread safety: Advise, Unadvise and Fire may be called from any thread; no lock is held while
// a handler runs. The control fires on its own thread only.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tellan {

template <class Sink>
class ConnectionPoint {
 public:
  using Cookie = std::uint32_t;

  // Connects a sink and keeps it alive until it is unadvised or the point is destroyed. Returns
  // its cookie (never 0), or 0 for a null sink.
  Cookie Advise(std::shared_ptr<Sink> sink) {
    if (!sink) return 0;
    std::lock_guard lock(mutex_);
    if (++lastCookie_ == 0) ++lastCookie_;  // after 2^32 advises, skip 0
    sinks_.push_back({lastCookie_, std::move(sink)});
    return lastCookie_;
  }

  // Disconnects; false for a cookie that is not connected.
  bool Unadvise(Cookie cookie) {
    std::shared_ptr<Sink> released;  // released after the lock: its destructor may re-enter
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        released = std::move(it->sink);
        sinks_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Calls visit(Sink&) for each connected sink, with the rules above.
  template <class Visit>
  void ForEach(Visit&& visit) {
    std::vector<Connection> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = sinks_;
    }
    for (Connection& c : snapshot) {
      if (!IsConnected(c.cookie)) continue;
      try {
        visit(*c.sink);
      } catch (...) {
        if (errorHandler_) errorHandler_(std::current_exception());
      }
    }
  }

  // Fires one event: (sink.*handler)(args...) for each connected sink.
  template <class... Params, class... Args>
  void Fire(void (Sink::*handler)(Params...), const Args&... args) {
    ForEach([&](Sink& sink) { (sink.*handler)(args...); });
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
  }

  // Receives the exceptions that sinks throw. Set it before sinks are advised.
  void SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
    errorHandler_ = std::move(handler);
  }

 private:
  struct Connection {
    Cookie cookie;
    std::shared_ptr<Sink> sink;
  };

  bool IsConnected(Cookie cookie) const {
    std::lock_guard lock(mutex_);
    for (const Connection& c : sinks_) {
      if (c.cookie == cookie) return true;
    }
    return false;
  }

  mutable std::mutex mutex_;
  std::vector<Connection> sinks_;
  Cookie lastCookie_ = 0;
  std::function<void(std::exception_ptr)> errorHandler_;
};

}  // namespace tellan
