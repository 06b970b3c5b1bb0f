// The widget task service's answers as the client reads them: the task envelope and the poll step made of it, an
// error answer, the upload answers and the location lookups. The first two bytes choose the HTTP status.
#include "FuzzSupport.h"
#include "WidgetTasks/WidgetTaskProtocol.h"

TOBREL_FUZZ_INITIALIZE

using namespace WidgetTaskProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The client reads at most 16 MiB of an answer.
    if (size < 2 || size > 16 * 1024 * 1024)
        return 0;
    const int code = (int(data[0]) << 8 | int(data[1])) % 700;
    const std::optional<int> status = code < 100 ? std::nullopt : std::optional<int>(code);
    const QByteArray body = FuzzSupport::bytes(data + 2, size - 2);

    const auto envelope = decodeTaskEnvelope(status, body);
    const WidgetPollStep step = pollStep(envelope);
    if (step.kind == WidgetPollStep::Kind::failed && !step.error)
        abort();
    if (step.kind == WidgetPollStep::Kind::succeeded && step.resultURL && !isFetchableURL(*step.resultURL))
        abort(); // only an http(s) address with a host is ever fetched
    if (step.delaySeconds < 0)
        abort();
    const auto fresh = freshResultURL(envelope);
    if (fresh.ok() && !isFetchableURL(*fresh.value))
        abort();
    if (status)
        requestError(*status, body);
    decodeUploadURL(status, body);
    decodeUploadConfig(status, body);
    decodeLocation(status, body);
    decodeLookupCountry(status, body);
    const auto hosted = imageHostURL(code, body, QStringLiteral("images.example"), QStringLiteral("cdn.example"));
    if (hosted.ok() && !hosted.value->startsWith(QLatin1String("https://")))
        abort();
    return 0;
}
