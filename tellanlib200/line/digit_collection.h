#pragma once
// Digit collection on a port. Every digit the card reports lands in the port's digit buffer (the
// event reader appends it); a request (GetDigits) turns a stretch of that stream into one answer
// that ends on the maximum count, a terminating digit, the overall time-out or the inter-digit
// time-out, reported as pmDigitsDone and fired as OnDigitsReceived.
//
// The event reader ends requests on digits and the periodic timer on time-outs; these functions
// set requests up and tear them down. All of them take libraryLock for the fields the reader
// shares (the digits' buffer, collection and request, and the two timers).
#include <cstdint>
#include <string>
#include <string_view>

#include "tellanlib200/channel/library.h"

namespace tellan::line {

// Starts a request (replacing one that waits): maxDigits and termDigits ("" none, "@" any digit,
// else the listed characters; only the first 20 count) go into the request; with
// `autoClearDigits` the buffer is emptied first, otherwise the digits already in it belong to
// the request. digitsTimer runs with digitsTimeOut / 100 ticks; interDigitTimer gets
// interDigitsTimeOut / 100 and runs from now only when the buffer already holds digits. Then
// portStatus spWaitingDigits and the collection kCollecting. No argument is range-checked:
// maxDigits 0 or less ends at the first digit, a time-out below 100 ms at the next tick, and a
// time-out of -100 ms or less never runs out. Returns 0 (3 for a port outside the PortTable).
int16_t GetDigits(Library& library, int port, int16_t maxDigits, std::string_view termDigits,
                  int32_t digitsTimeOut, int32_t interDigitsTimeOut, bool autoClearDigits);

// Ends a request without an event: when the collection is not kOff (a request waits, or the
// last one ended on a terminating digit) both timers stop, portStatus spNone, the collection
// kOff and the buffer is emptied. With the collection kOff nothing changes.
void CancelGetDigits(Library& library, int port);

// Empties the port's digit buffer.
void ClearDigits(Library& library, int port);

// A copy of the port's digit buffer; "" for a port outside the PortTable.
std::string ReadDigits(Library& library, int port);

// What the sequences (calls/, phrases/) do to a port's digits; each takes libraryLock.
// A collection ends without a report: nothing more is collected and both of its timers stop.
void EndCollectionQuietly(Library& library, int port);
// The port's digitBuffer becomes `digits` (a sequence keeps what it has not used).
void KeepDigits(Library& library, int port, std::string digits);
// The port's digitBuffer is emptied and its last request forgotten.
void ForgetDigits(Library& library, int port);

}  // namespace tellan::line
