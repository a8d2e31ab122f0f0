/*
 * Shares one library state; the never-deleted pointer's own reference keeps its count above zero.
 */
#include "tellanlib200/control/library_process.h"

namespace tellan {

std::shared_ptr<LibraryProcess> DefaultLibraryProcess() {
  static const auto* const process =
      new std::shared_ptr<LibraryProcess>(std::make_shared<LibraryProcess>());
  return *process;
}

}  // namespace tellan
