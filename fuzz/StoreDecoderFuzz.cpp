// One store's decoder, chosen when the target is built (TOBREL_FUZZ_STORE): each store has a target of its own.
#include "FuzzSupport.h"

#include "Detection/FilenameCache.h"
#include "History/HistoryManager.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetTaskStore.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
#if TOBREL_FUZZ_STORE == 1
    FilenameCache::decode(bytes);
#elif TOBREL_FUZZ_STORE == 2
    HistoryManager::decode(bytes);
#elif TOBREL_FUZZ_STORE == 3
    WidgetRegistry::decode(bytes);
#elif TOBREL_FUZZ_STORE == 4
    WidgetTaskStore::decode(bytes);
#else
#error "TOBREL_FUZZ_STORE names no store"
#endif
    return 0;
}
