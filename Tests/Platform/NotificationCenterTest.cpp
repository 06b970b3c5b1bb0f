#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST(NotificationCenter, DeliversByNameAndSenderOnTheMainThread)
{
    auto &center = NotificationCenter::defaultCenter();
    QObject context;
    QObject poster;
    QObject otherPoster;
    int any = 0;
    int fromPoster = 0;
    QVariantMap received;
    center.addObserver(QStringLiteral("Test.didChange"), &context, [&](const Notification &n) {
        ++any;
        received = n.userInfo;
    });
    center.addObserver(QStringLiteral("Test.didChange"), &context, [&](const Notification &) { ++fromPoster; },
                       &poster);

    center.post(QStringLiteral("Test.didChange"), &poster, {{QStringLiteral("recordID"), 7}});
    center.post(QStringLiteral("Test.didChange"), &otherPoster);
    center.post(QStringLiteral("Test.other"), &poster);
    EXPECT_EQ(any, 2); // a post on the main thread is delivered before post() returns
    EXPECT_EQ(fromPoster, 1);

    std::atomic_bool onMain{false};
    center.addObserver(QStringLiteral("Test.fromWorker"), &context,
                       [&](const Notification &) { onMain = Dispatch::isMainThread(); });
    Dispatch::background([&] { center.post(QStringLiteral("Test.fromWorker")); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return onMain.load(); }));
    center.removeObservers(&context);
}

TEST(NotificationCenter, ObserversGoAwayWithTheirContextOrToken)
{
    auto &center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("Test.gone"), context.get(), [&](const Notification &) { ++calls; });
    const auto token = center.addObserver(QStringLiteral("Test.gone"), nullptr, [&](const Notification &) { ++calls; });
    center.post(QStringLiteral("Test.gone"));
    EXPECT_EQ(calls, 2);
    context.reset();
    center.removeObserver(token);
    center.post(QStringLiteral("Test.gone"));
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, AHandlerMayRemoveAnotherObserverWhileDelivering)
{
    auto &center = NotificationCenter::defaultCenter();
    QObject context;
    int second = 0;
    NotificationCenter::Token secondToken = 0;
    center.addObserver(QStringLiteral("Test.reentrant"), &context,
                       [&](const Notification &) { center.removeObserver(secondToken); });
    secondToken = center.addObserver(QStringLiteral("Test.reentrant"), &context,
                                     [&](const Notification &) { ++second; });
    center.post(QStringLiteral("Test.reentrant"));
    EXPECT_EQ(second, 0);
    center.removeObservers(&context);
}
