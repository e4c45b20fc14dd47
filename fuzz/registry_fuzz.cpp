// Feeds arbitrary bytes to the hive parser. Whatever it accepts must write back to a text that
// parses again to the same text, so a hive that Lumbra saves can always be read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/RegistryFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::RegKey root;
  if (platform::ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), root)) return 0;
  const std::string text = platform::FormatHive(root);
  platform::RegKey reread;
  if (platform::ParseHive(text, reread)) std::abort();
  if (platform::FormatHive(reread) != text) std::abort();
  return 0;
}
