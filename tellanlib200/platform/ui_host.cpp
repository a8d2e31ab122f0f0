/*
 * Prints dialogs to standard error and returns without waiting for a user; the About box's button
 * label is left out.
 */
#include "tellanlib200/platform/ui_host.h"

#include <cstdio>

namespace tellan {

void HeadlessUiHost::MessageBox(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void HeadlessUiHost::ShowAboutBox(const DialogContent& about) {
  std::fprintf(stderr, "%s\n", about.caption.c_str());
  for (const auto& line : about.lines) std::fprintf(stderr, "  %s\n", line.c_str());
}

}  // namespace tellan
