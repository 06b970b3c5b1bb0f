// The code colouring, as a view asks for it: a language name (the input's first line, or one byte choosing a common
// one) and any text (the rest), tokenized by the colouring helper within a budget of one second of processor time
// (a text whose matches grow with the square of its length is given up sooner than with the usual budget, and the
// run goes on to the next input). Every answer fits the text: one list of runs per line, each run inside its line,
// in order, not overlapping, of a theme colour; a text past the budget is abandoned with its reason, and the helper
// started again serves the next input.
#include "FuzzSupport.h"
#include "UI/PrismTokenizer.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The target runs from the fuzz folder; the helper is built beside the program.
    ::setenv("TOBREL_COLOUR_HELPER", TOBREL_COLOUR_HELPER_PATH, 0);
    FuzzSupport::initialize();
    return 0;
}

namespace {

// A first line of one byte names one of these (the fuzzer seldom spells a grammar's name by chance): the languages
// files are most often opened in, and those whose matches grow with the square of a text's length.
const char *const languages[] = {"cpp", "c", "javascript", "typescript", "jsx", "css", "scss", "less", "sass",
                                 "yaml", "graphql", "csharp", "python", "xml", "html", "json", "bash", "java",
                                 "go", "rust", "sql", "markdown", "php", "ruby", "kotlin", "swift", "lua", "perl",
                                 "dos", "ini", "toml", "docker", "makefile", "diff", "haskell", "latex"};

QString languageOf(const QByteArray &line)
{
    if (line.size() == 1)
        return QString::fromLatin1(languages[uint8_t(line.at(0)) % std::size(languages)]);
    return QString::fromUtf8(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PrismTokenizer tokenizer;
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString language = languageOf(lineEnd < 0 ? bytes : bytes.left(lineEnd));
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
