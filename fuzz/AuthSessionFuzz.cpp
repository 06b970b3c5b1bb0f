// The account session JSON (the stored session and the server's envelopes around it).
#include "Account/AuthSession.h"
#include "FuzzSupport.h"

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    AuthSession::fromJsonData(bytes);
    ApiEnvelope<AuthSession>::fromJsonData(bytes);
    ApiEnvelope<EmailCodeResponse>::fromJsonData(bytes);
    ApiEnvelope<EmailVerifyResponse>::fromJsonData(bytes);
    return 0;
}
