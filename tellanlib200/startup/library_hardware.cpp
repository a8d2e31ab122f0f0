#include "tellanlib200/startup/library_hardware.h"

namespace tellan {

LibraryHardware& LibraryHardware::Instance() {
  // Never destroyed, like the Library: a library still running at exit keeps its boards.
  static LibraryHardware* const hardware = new LibraryHardware();
  return *hardware;
}

}  // namespace tellan
