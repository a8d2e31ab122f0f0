#pragma once
// A port's state machine as the library keeps it: an enum class value that changes in exactly
// one place, Set(). Put a breakpoint or a trace line there to follow every transition of every
// port of that kind of machine.
namespace tellan {

template <typename State>
class PortState {
 public:
  constexpr PortState() = default;
  constexpr explicit PortState(State initial) : state_(initial) {}

  constexpr State Get() const { return state_; }
  constexpr bool Is(State state) const { return state_ == state; }
  constexpr bool operator==(State state) const { return state_ == state; }

  // The only way the state changes.
  constexpr void Set(State next) { state_ = next; }

 private:
  State state_{};
};

}  // namespace tellan
