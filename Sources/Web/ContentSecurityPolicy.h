#pragma once

#include <QString>

// The content security policy every generated page opens with: nothing by default; scripts only from our page
// scheme; styles from it and inline; images from it, files, data and the web. A markdown file's HTML therefore
// cannot run a script, frame a page or send a request of its own, even past the sanitizer.
class ContentSecurityPolicy {
public:
    ContentSecurityPolicy() = delete;

    static QString policy();
    // <meta http-equiv="Content-Security-Policy" content="…">, for the top of a page's head.
    static QString metaElement();
};
