// The loopback stream server's answer to one request line: a request without the token gets nothing; any other gets
// a well-formed answer that serves only the playlist or a segment of the stream's folder.
#include "FuzzSupport.h"
#include "Video/WebMStreamingFallback.h"

#include <QDir>
#include <QFile>

TOBREL_FUZZ_INITIALIZE

namespace {

const QString token = QStringLiteral("00112233445566778899aabbccddeeff");

QString streamFolder()
{
    const QString folder = QDir::home().filePath(QStringLiteral("stream"));
    QDir().mkpath(folder);
    const auto put = [&folder](const char *name, const QByteArray &bytes) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    put("index.m3u8", "#EXTM3U\n#EXTINF:1.0,\nsegment_00000.ts\n");
    put("segment_00000.ts", QByteArray(188, 'G'));
    put("secret.txt", "SECRET");
    QDir(QDir::homePath()).mkpath(QStringLiteral("outside"));
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = streamFolder();
    // The server reads at most this much before it answers.
    if (size > size_t(WebMStreamingFallback::maxRequestBytes))
        return 0;
    const QByteArray request = FuzzSupport::bytes(data, size);
    const QByteArray reply = WebMStreamingFallback::httpReply(request, folder, token);
    if (reply.isEmpty())
        return 0;
    // Nothing is answered to a request that does not carry the token.
    const qsizetype end = request.indexOf('\n');
    const QByteArray line = end < 0 ? request : request.left(end);
    if (!line.contains("/" + token.toLatin1() + "/"))
        abort();
    if (!reply.startsWith("HTTP/1.1 200 OK\r\n") && !reply.startsWith("HTTP/1.1 404 Not Found\r\n") &&
        !reply.startsWith("HTTP/1.1 405 Method Not Allowed\r\n"))
        abort();
    if (reply.contains("SECRET"))
        abort(); // another file of the folder was served
    return 0;
}
