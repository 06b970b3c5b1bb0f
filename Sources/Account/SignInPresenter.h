#pragma once

#include <QString>

#include <functional>

// What the account flows need of the sign-in panel: to close it once a sign-in finished elsewhere (the browser
// callback) and to show a failure in it, bringing it back when it is hidden. The panel is made on first use, so it
// installs a provider rather than itself; the provider is asked only when something has to be shown.
// Main thread only.
class SignInPresenter {
public:
    using Provider = std::function<SignInPresenter *()>;

    virtual ~SignInPresenter() = default;
    virtual void finishSignIn() = 0;
    virtual void showAuthError(const QString &message) = 0;

    static void setProvider(Provider provider);
    // The installed presenter, made on demand; null while none is installed.
    static SignInPresenter *current();
};
