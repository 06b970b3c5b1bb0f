// WidgetManifest::fromJSON on any catalog document; a manifest that decodes writes itself back to JSON that decodes
// to the same canonical form.
#include "FuzzSupport.h"
#include "Widgets/WidgetManifest.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<WidgetManifest> manifest = WidgetManifest::fromJSON(FuzzSupport::bytes(data, size));
    if (!manifest)
        return 0;
    const std::optional<QByteArray> canonical = manifest->unsignedJSON();
    const std::optional<WidgetManifest> again = WidgetManifest::fromJSON(manifest->toJSON());
    if (!again)
        abort();
    if (canonical != again->unsignedJSON())
        abort();
    return 0;
}
