#include "Platform/HeifLibrary.h"

#include "Platform/SystemLog.h"

#include <QString>

#include <dlfcn.h>

namespace HeifLibrary {

const Functions *functions()
{
    // Built once even when first asked on several threads; never unloaded (decodes may run while the process ends).
    static const Functions *loaded = []() -> const Functions * {
        void *library = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            SystemLog::write(SystemLog::Level::Error, QStringLiteral("Media"),
                             QStringLiteral("libheif cannot be loaded; HEIF pictures are not read: ") +
                                 QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        auto *table = new Functions;
        bool complete = true;
#define TOBREL_HEIF_RESOLVE(name)                                                                                  \
    table->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                      \
    complete = complete && table->name;
        TOBREL_HEIF_FUNCTIONS(TOBREL_HEIF_RESOLVE)
#undef TOBREL_HEIF_RESOLVE
        if (!complete) {
            SystemLog::write(SystemLog::Level::Error, QStringLiteral("Media"),
                             QStringLiteral("libheif lacks functions we call; HEIF pictures are not read"));
            delete table;
            return nullptr;
        }
        table->heif_init(nullptr);
        return table;
    }();
    return loaded;
}

} // namespace HeifLibrary
