/*
 * Blocks the calling thread; a zero or negative duration returns at once.
 */
#include "tellanlib200/platform/sleep.h"

#include <thread>

namespace tellan {

void Sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

}  // namespace tellan
