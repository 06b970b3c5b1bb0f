// What git prints, read back: the status, log and ls-files output that make a file's context, the filter drivers of
// the repository's configuration, and the texts that "show" and the working tree give. Parts are separated by NUL.
#include "FuzzSupport.h"
#include "Preview/GitDiffService.h"

#include <QList>

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray input = FuzzSupport::bytes(data, size);
    QList<QByteArray> parts = input.split('\0');
    while (parts.size() < 5)
        parts.append(QByteArray());
    const auto output = [](const QByteArray &bytes, int status) {
        GitDiffService::CommandResult result;
        result.status = status;
        result.standardOutput = QString::fromUtf8(bytes);
        return std::optional<GitDiffService::CommandResult>(result);
    };
    const int status = parts[0].isEmpty() ? 0 : (uchar(parts[0].at(0)) % 3) - 1;
    const QUrl root = QUrl::fromLocalFile(QStringLiteral("/repo"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/repo/dir/file.txt"));
    const std::optional<GitDiffService::Context> context =
        GitDiffService::makeContext(root, file, output(parts[0], status), output(parts[1], 0), output(parts[2], status));
    GitDiffService::repositoryFilterDrivers(QString::fromUtf8(parts[1]));
    const GitDiffService::Text shown = GitDiffService::decodeText(parts[3], 64 * 1024);
    const GitDiffService::Text working = GitDiffService::decodeText(parts[4], 64 * 1024);
    if (shown.text.toUtf8().size() > 64 * 1024 + 4 || working.text.toUtf8().size() > 64 * 1024 + 4)
        abort(); // cut at the limit, give or take the character it would split
    if (context) {
        GitDiffService::makeSnapshot(*context, working, [&shown](const QString &) {
            return std::optional<GitDiffService::Text>(shown);
        });
    }
    GitDiffService::relativePath(QStringLiteral("/repo"), QString::fromUtf8(parts[2]));
    return 0;
}
