// FormatMaskText over any mask and any value: the input is the mask, a NUL
// byte, then the value (UTF-8, invalid sequences included). An empty mask
// proper gives the value back unchanged.
#include "fuzz_check.h"

#include "toolkit/MaskFormat.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  const std::string_view mask = text.substr(0, cut);
  const std::string_view value = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  const QString qmask = QString::fromUtf8(mask.data(), static_cast<qsizetype>(mask.size()));
  const QString qvalue = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));

  const QString shown = toolkit::FormatMaskText(qmask, qvalue);
  if (qmask.isEmpty() || qmask.startsWith(QLatin1Char(';'))) FUZZ_CHECK(shown == qvalue);
  return 0;
}
