#include "Account/SignInPresenter.h"

namespace {
SignInPresenter::Provider &provider()
{
    static SignInPresenter::Provider installed;
    return installed;
}
} // namespace

void SignInPresenter::setProvider(Provider provider)
{
    ::provider() = std::move(provider);
}

SignInPresenter *SignInPresenter::current()
{
    const Provider &installed = provider();
    return installed ? installed() : nullptr;
}
