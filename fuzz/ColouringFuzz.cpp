// The code colouring, as a view asks for it: a language name (the input's first line) and any text (the rest),
// tokenized by the colouring helper within a budget of one second of processor time (a text whose matches grow with
// the square of its length is given up sooner than with the usual budget, and the run goes on to the next input). Every answer fits the text: one list of runs per line,
// each run inside its line, in order, not overlapping, of a theme colour; a text past the budget is abandoned with
// its reason, and the helper started again serves the next input.
#include "FuzzSupport.h"
#include "UI/PrismTokenizer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The target runs from the fuzz folder; the helper is built beside the program.
    ::setenv("TOBREL_COLOUR_HELPER", TOBREL_COLOUR_HELPER_PATH, 0);
    FuzzSupport::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PrismTokenizer tokenizer;
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString language = QString::fromUtf8(lineEnd < 0 ? bytes : bytes.left(lineEnd));
    const QString text = lineEnd < 0 ? QString() : QString::fromUtf8(bytes.mid(lineEnd + 1));
    const QStringList lines = text.split(QLatin1Char('\n'));

    PrismTokenizer::Budget budget;
    budget.milliseconds = 1000;
    const std::optional<QList<QList<TokenSpan>>> runs = tokenizer.tokenize(text, language, budget);
    if (!runs) {
        // Only a bound or the helper's end gives a text up; a helper that cannot start is a broken setup.
        const PrismTokenizer::Stop stop = tokenizer.lastStop();
        if (stop == PrismTokenizer::Stop::none || stop == PrismTokenizer::Stop::unwanted
            || stop == PrismTokenizer::Stop::noHelper)
            abort();
        return 0;
    }
    if (runs->size() != lines.size())
        abort();
    const bool coloured = PrismTokenizer::isWithinColouredTextLimit(text);
    for (qsizetype line = 0; line < lines.size(); ++line) {
        int end = 0;
        for (const TokenSpan &span : runs->at(line)) {
            if (!coloured || span.start < end || span.length < 1 || span.start + span.length > lines[line].size()
                || span.kind <= int(TokenKind::Plain) || span.kind > int(TokenKind::Purple))
                abort();
            end = span.start + span.length;
        }
    }
    return 0;
}
