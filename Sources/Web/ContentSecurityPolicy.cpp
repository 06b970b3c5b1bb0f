#include "Web/ContentSecurityPolicy.h"

#include "Web/WebPageScheme.h"

QString ContentSecurityPolicy::policy()
{
    const QString ours = WebPageScheme::cspSource();
    return QStringLiteral("default-src 'none'; script-src %1; style-src %1 'unsafe-inline'; connect-src 'self'; "
                          "img-src %1 file: data: http: https:")
        .arg(ours);
}

QString ContentSecurityPolicy::metaElement()
{
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">").arg(policy());
}
