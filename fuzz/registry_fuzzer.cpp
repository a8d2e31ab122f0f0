// The registry file on any bytes: the reader keeps what parses and names the lines it cannot
// read; what it kept writes out as a file that reads back whole, to the same text; edits of the
// tree keep it writable; quoted strings survive their round trip whatever bytes they hold.
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tellanlib200/automation/quoted_text.h"
#include "tellanlib200/automation/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tellan::fuzz::AsText(data, size);
  std::vector<std::size_t> badLines;
  tellan::RegistryStore store = tellan::RegistryStore::Parse(text, &badLines);
  for (size_t i = 1; i < badLines.size(); ++i) FUZZ_CHECK(badLines[i - 1] < badLines[i]);

  const std::string written = store.Serialize();
  std::vector<std::size_t> none;
  const tellan::RegistryStore back = tellan::RegistryStore::Parse(written, &none);
  FUZZ_CHECK(none.empty());
  FUZZ_CHECK(back.Serialize() == written);

  // Every key listed can be read and deleted, and the tree stays one that writes out whole.
  const std::vector<std::string> top = store.SubKeys("");
  for (const std::string& key : top) {
    FUZZ_CHECK(store.KeyExists(key));
    (void)store.GetValue(key);
    for (const std::string& sub : store.SubKeys(key)) FUZZ_CHECK(store.KeyExists(key + "\\" + sub));
  }
  if (!top.empty()) {
    FUZZ_CHECK(store.DeleteTree(top[size % top.size()]));
    FUZZ_CHECK(!store.KeyExists(top[size % top.size()]));
    std::vector<std::size_t> after;
    tellan::RegistryStore::Parse(store.Serialize(), &after);
    FUZZ_CHECK(after.empty());
  }

  std::string_view quoted;
  const std::string quotedText = tellan::QuoteText(text);
  quoted = quotedText;
  std::string unquoted;
  FUZZ_CHECK(tellan::UnquoteText(quoted, unquoted) && quoted.empty() && unquoted == text);
  return 0;
}
