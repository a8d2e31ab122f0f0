/*
 * Digit requests are armed and torn down here by editing one port's entry: its digit buffer,
 * stored request, collection state and two timers. Each function looks the entry up first, changes
 * nothing when there is none, and otherwise works under one hold of libraryLock, so code taking
 * that lock never meets a half-made change. The functions that end or clear something differ in
 * which parts they leave alone.
 */
#include "tellanlib200/line/digit_collection.h"

#include <mutex>

#include "tellanlib200/channel/tx_enums.h"
#include "tellanlib200/line/line_results.h"

namespace tellan::line {

int16_t GetDigits(Library& library, int port, int16_t maxDigits, std::string_view termDigits,
                  int32_t digitsTimeOut, int32_t interDigitsTimeOut, bool autoClearDigits) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return kPortCheckFailed;
  std::lock_guard lock(library.libraryLock);
  entry->digits.request = {maxDigits, std::string(termDigits)};
  // Must precede the buffer test below: stale digits would otherwise start the inter-digit timer
  // for a request that asked for an empty buffer.
  if (autoClearDigits) entry->digits.buffer.clear();
  entry->digitsTimer.Restart(MillisecondsToTicks(digitsTimeOut));
  // Digits kept from before the request count as already typed: the gap after the last of them
  // is timed at once.
  entry->interDigitTimer.Stop();
  entry->interDigitTimer.period = MillisecondsToTicks(interDigitsTimeOut);
  if (!entry->digits.buffer.empty()) entry->interDigitTimer.Start();
  entry->line.portStatus = spWaitingDigits;
  entry->digits.collection.Set(DigitCollection::kCollecting);
  return kDone;
}

void CancelGetDigits(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  // With no collection on, the buffer and portStatus survive a stray cancel.
  if (entry->digits.collection.Is(DigitCollection::kOff)) return;
  entry->digitsTimer.Stop();
  entry->interDigitTimer.Stop();
  entry->line.portStatus = spNone;
  entry->digits.collection.Set(DigitCollection::kOff);
  entry->digits.buffer.clear();
}

void ClearDigits(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->digits.buffer.clear();
}

std::string ReadDigits(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return {};
  std::lock_guard lock(library.libraryLock);
  // The copy is made before the guard releases the lock.
  return entry->digits.buffer;
}

// Unlike CancelGetDigits, this leaves the buffer and portStatus as they are, and acts even when
// the collection is already off.
void EndCollectionQuietly(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->digits.collection.Set(DigitCollection::kOff);
  entry->digitsTimer.Stop();
  entry->interDigitTimer.Stop();
}

void KeepDigits(Library& library, int port, std::string digits) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->digits.buffer = std::move(digits);
}

void ForgetDigits(Library& library, int port) {
  PortEntry* entry = library.Port(port);
  if (entry == nullptr) return;
  std::lock_guard lock(library.libraryLock);
  entry->digits.buffer.clear();
  // Collection state and timers are not touched here.
  entry->digits.request = {};
}

}  // namespace tellan::line
