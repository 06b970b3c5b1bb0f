// The translation tables (Localizable.strings).
#include "Core/LanguageService.h"
#include "FuzzSupport.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LanguageService::parseStrings(FuzzSupport::bytes(data, size));
    return 0;
}
