// tobrel-colour: the program's code colouring helper. Prism runs here, in a script engine of its own, so that a
// text whose regular expressions run for minutes costs this process and never the program: the program measures
// this process's processor time and memory for each text, and kills it at its bound (the kernel's limits on its
// processor time and address space stand behind that). It reads requests on standard input and writes answers on
// standard output (UI/ColouringProtocol.h), one at a time, and ends at the end of its input.
#include "UI/ColouringProgram/PrismEngine.h"
#include "UI/ColouringProtocol.h"
#include "Platform/HelperStream.h"
#include "Platform/LeakCheck.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The engine's garbage collector marks through a stack of its own, 2 MiB by default, and ends the process when that
// overflows: Prism's token list for a few hundred kilobytes of code is enough. 256 MiB holds the marks of any text
// the program sends; its pages are reserved, and only those the collector reaches become resident. Engines read the
// size (QV4_GC_MAX_STACK_SIZE) when they are made.
constexpr long long markStackBytes = 256LL * 1024 * 1024;

bool answer(const PrismEngine::Result &result)
{
    ColouringProtocol::ColouringAnswer header;
    header.status = result.status;
    header.spanCount = result.status == ColouringProtocol::ok ? uint32_t(result.spans.size()) : 0;
    if (!HelperStream::writeFully(STDOUT_FILENO, &header, sizeof header))
        return false;
    return header.spanCount == 0
        || HelperStream::writeFully(STDOUT_FILENO, result.spans.constData(),
                                    sizeof(ColouringProtocol::ColouredSpan) * header.spanCount);
}

// Answers texts until the input ends; the exit status: 2 when the program is out of step (a request past the bounds).
int serve(PrismEngine &engine)
{
    const uint32_t ready = ColouringProtocol::readyMessage;
    if (!HelperStream::writeFully(STDOUT_FILENO, &ready, sizeof ready))
        return 0;
    std::vector<char> language;
    QString text;
    for (;;) {
        ColouringProtocol::ColouringRequest request;
        if (!HelperStream::readFully(STDIN_FILENO, &request, sizeof request))
            return 0;
        if (request.languageBytes > ColouringProtocol::maxLanguageBytes
            || request.textUnits > ColouringProtocol::maxTextUnits)
            return 2;
        language.resize(request.languageBytes);
        text.resize(qsizetype(request.textUnits));
        if (!HelperStream::readFully(STDIN_FILENO, language.data(), language.size())
            || !HelperStream::readFully(STDIN_FILENO, text.data(), sizeof(char16_t) * request.textUnits))
            return 0;
        const QString name = QString::fromUtf8(language.data(), qsizetype(language.size()));
        if (!answer(engine.tokenize(text, name)))
            return 0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A process killed at its bound leaves no core file behind.
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setenv("QV4_GC_MAX_STACK_SIZE", std::to_string(markStackBytes).c_str(), 0);
    QCoreApplication application(argc, argv);
    auto engine = std::make_unique<PrismEngine>();
    const int status = serve(*engine);
#ifdef TOBREL_ADDRESS_SANITIZER
    // What the script engine allocated is reachable only from the engine's own heap, which the leak check does not
    // read: while the engine lives, all of it reads as leaked. The engine is torn down first, and the check then
    // sees only what was truly left behind (so this helper is checked once, as it ends, not between texts).
    engine.reset();
    LeakCheck::now();
#endif
    // Nothing is left to write: the engine's heap goes with the process, without the engine's slow teardown.
    std::_Exit(status);
}
