// The property bag's text on any bytes: reading either rejects the whole text with an automation
// error naming a line, or gives a bag whose text reads back to the same bag and the same text.
#include "fuzz/fuzz_input.h"
#include "tellanlib200/automation/automation_error.h"
#include "tellanlib200/automation/property_bag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tellan::PropertyBag bag;
  try {
    bag = tellan::PropertyBag::FromText(tellan::fuzz::AsText(data, size));
  } catch (const tellan::AutomationError& e) {
    FUZZ_CHECK(e.code() == tellan::E_INVALIDARG);
    FUZZ_CHECK(e.description().rfind("property bag line ", 0) == 0);
    return 0;
  }
  const std::string text = bag.ToText();
  const tellan::PropertyBag back = tellan::PropertyBag::FromText(text);
  FUZZ_CHECK(back == bag);
  FUZZ_CHECK(back.ToText() == text);
  return 0;
}
