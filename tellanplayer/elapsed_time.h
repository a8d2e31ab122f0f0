#pragma once
// The player's arithmetic of time: the elapsed-time text and the position timer's interval.
// Both round to the nearest whole number with halves going to the even one, as the player's
// runtime library rounds.
#include <cstdint>
#include <string>

namespace tellan::player {

// "hh:mm:ss": hours = seconds div 3600, minutes = (seconds mod 3600) div 60, seconds mod 60,
// each at least two digits (a hundred hours and more show three). Negative input shows 0.
std::string FormatElapsed(int64_t seconds);

// The elapsed time a slider position in milliseconds shows: 1500 and 2500 both give 2.
int64_t ElapsedSeconds(int64_t milliseconds);

// The interval of the timer that moves the position slider: the length / 1000, so the slider
// is updated about a thousand times over the file. 0 (a file of half a second or less) means
// the timer does not run.
int64_t PositionTimerInterval(int64_t lengthMilliseconds);

}  // namespace tellan::player
