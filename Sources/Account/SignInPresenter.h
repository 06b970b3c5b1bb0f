#pragma once

#include <QPointF>
#include <QString>

#include <functional>

// What the account flows need of the sign-in panel: to close it once a sign-in finished elsewhere (the browser
// callback), to show a failure in it, bringing it back when it is hidden, and to open it near a point on screen
// when a signed-out user asks for something that needs an account. The panel is made on first use, so it
// installs a provider rather than itself; the provider is asked only when something has to be shown.
// Main thread only.
class SignInPresenter {
public:
    using Provider = std::function<SignInPresenter *()>;

    virtual ~SignInPresenter() = default;
    virtual void finishSignIn() = 0;
    virtual void showAuthError(const QString &message) = 0;
    // Loads the page that fits the current session, centres the panel on the screen that holds `near` (global
    // coordinates; the primary screen when none does), raises it and gives it the keyboard.
    virtual void show(const QPointF &near) = 0;

    static void setProvider(Provider provider);
    // The installed presenter, made on demand; null while none is installed.
    static SignInPresenter *current();
};
