// Play lists and spoken values: the methods hand the port's lists (phrases/play_lists.h) the
// control's properties of the moment.
#include "tellanlib200/control/control_results.h"
#include "tellanlib200/control/library_process.h"
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/phrases/play_lists.h"

namespace tellan {
// Does not ask whether the library is started, unlike PlayList, so the answer is entirely that of
// the port's list.
bool CTellanLib200Ctrl::PlayListAdd(int16_t port, int16_t itemType, const std::string& stringValue,
                                    const std::string& mask, int32_t pauseBefore) {
  return sequences_.lists.Add(port, itemType, stringValue, mask, pauseBefore);
}

// Clearing gets the library as well as the port, which adding, counting and removing do not. It
// returns nothing, so the client has no result to test.
void CTellanLib200Ctrl::PlayListClear(int16_t port) { sequences_.lists.Clear(library_, port); }

int16_t CTellanLib200Ctrl::PlayListGetCount(int16_t port) { return sequences_.lists.Count(port); }

bool CTellanLib200Ctrl::PlayListRemoveItem(int16_t port, int16_t index) {
  return sequences_.lists.RemoveItem(port, index);
}

int16_t CTellanLib200Ctrl::PlayList(int16_t port, const std::string& termDigits) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  // The braces fill the structure by position. The first two values are both bool, so swapping
  // them would compile and silently exchange forced play with digit clearing.
  return sequences_.lists.StartPlayList(ContextOf(library_, port), termDigits,
                                        {forcePlay_, autoClearDigits_, stockSigPath_});
}

// Common path of the five typed Play methods below, which differ in the item type and the mask. A
// change to the check or the settings here reaches all of them.
int16_t CTellanLib200Ctrl::Speak(int16_t port, int16_t itemType, const std::string& value,
                                 const std::string& mask, const std::string& termDigits,
                                 int32_t pauseBefore) {
  if (!StartedWithPort(port)) return control_result::kPortCheckFailed;
  return sequences_.lists.Speak(ContextOf(library_, port), *phrases::SpokenKindOf(itemType), value,
                                mask, termDigits, pauseBefore,
                                {forcePlay_, autoClearDigits_, stockSigPath_});
}

int16_t CTellanLib200Ctrl::PlayCurrency(int16_t port, const std::string& value,
                                        const std::string& termDigits, int32_t pauseBefore) {
  // No port check is needed before this call, since Speak makes it and its kPortCheckFailed is
  // returned as is. The empty string stands in for the mask that this method does not offer.
  return Speak(port, ptCurrency, value, "", termDigits, pauseBefore);
}

int16_t CTellanLib200Ctrl::PlayNumber(int16_t port, const std::string& value,
                                      const std::string& termDigits, int32_t pauseBefore) {
  return Speak(port, ptNumber, value, "", termDigits, pauseBefore);
}

int16_t CTellanLib200Ctrl::PlayTime(int16_t port, const std::string& value,
                                    const std::string& termDigits, int32_t pauseBefore) {
  return Speak(port, ptTime, value, "", termDigits, pauseBefore);
}

int16_t CTellanLib200Ctrl::PlayDate(int16_t port, const std::string& value, const std::string& mask,
                                    const std::string& termDigits, int32_t pauseBefore) {
  // Of the five typed methods this one alone lets the client choose the mask.
  return Speak(port, ptDate, value, mask, termDigits, pauseBefore);
}

int16_t CTellanLib200Ctrl::PlayCardinal(int16_t port, const std::string& value,
                                        const std::string& termDigits, int32_t pauseBefore) {
  return Speak(port, ptCardinal, value, "", termDigits, pauseBefore);
}

}  // namespace tellan
