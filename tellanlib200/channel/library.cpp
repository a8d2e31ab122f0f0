#include "tellanlib200/channel/library.h"

namespace tellan {

Library& Library::Instance() {
  // Made on first use and never destroyed: the reader thread of a library still running at
  // exit must not find it gone.
  static Library* const library = new Library();
  return *library;
}

}  // namespace tellan
