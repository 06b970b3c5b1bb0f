#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

// What every fuzz target shares: a private temporary home, so that logs and stores written while parsing never
// touch the user's, and one QCoreApplication. Inputs are capped where a parser's caller caps them.
namespace FuzzSupport {

// The private home and the offscreen platform, without an application object (a target that needs widgets makes
// its QApplication itself).
inline void prepareEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tobrel-fuzz-XXXXXX";
    if (char *made = ::mkdtemp(base.data())) {
        const std::string home(made);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

inline int argc = 1;
inline char programName[] = "tobrel-fuzz";
inline char *argv[] = {programName, nullptr};

inline void initialize()
{
    if (QCoreApplication::instance())
        return;
    prepareEnvironment();
    new QCoreApplication(argc, argv); // lives as long as the process
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport

#define TOBREL_FUZZ_INITIALIZE                                                                                         \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        FuzzSupport::initialize();                                                                                     \
        return 0;                                                                                                      \
    }
