#include "Platform/DisplayGraphics.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// Sets the named variables for one test and puts the earlier values back after it.
class Environment {
public:
    explicit Environment(const std::map<const char *, std::optional<QByteArray>> &values)
    {
        for (const auto &[name, value] : values) {
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
            value ? qputenv(name, *value) : qunsetenv(name);
        }
    }
    ~Environment()
    {
        for (const auto &[name, value] : m_saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    std::map<const char *, std::optional<QByteArray>> m_saved;
};

// No X server answers on this display, so nothing there renders: the software road.
const QByteArray noServer = ":tobrel-no-such-display";

} // namespace

TEST(DisplayGraphicsTest, TheSoftwareRoadKeepsTheUsersOwnFlags)
{
    const Environment environment({{"DISPLAY", noServer},
                                   {"QT_QPA_PLATFORM", std::nullopt},
                                   {"QT_XCB_GL_INTEGRATION", std::nullopt},
                                   {"QT_QUICK_BACKEND", QByteArray("rhi")},
                                   {"QTWEBENGINE_CHROMIUM_FLAGS", QByteArray("--lang=de")}});
    EXPECT_TRUE(DisplayGraphics::chooseDrawing());
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "none");
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "rhi");
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--lang=de --disable-gpu");

    // Chosen twice (a test, a second start in one process), the flag is not doubled.
    EXPECT_TRUE(DisplayGraphics::chooseDrawing());
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--lang=de --disable-gpu");
}

TEST(DisplayGraphicsTest, AUserWhoNamedGlOrAnotherPlatformIsLeftAlone)
{
    const struct {
        const char *name;
        std::optional<QByteArray> platform;
        std::optional<QByteArray> integration;
    } cases[] = {
        {"GL integration named", std::nullopt, QByteArray("xcb_glx")},
        {"offscreen platform", QByteArray("offscreen"), std::nullopt},
        {"wayland platform", QByteArray("wayland"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Environment environment({{"DISPLAY", noServer},
                                       {"QT_QPA_PLATFORM", c.platform},
                                       {"QT_XCB_GL_INTEGRATION", c.integration},
                                       {"QT_QUICK_BACKEND", std::nullopt},
                                       {"QTWEBENGINE_CHROMIUM_FLAGS", std::nullopt}});
        EXPECT_FALSE(DisplayGraphics::chooseDrawing());
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QUICK_BACKEND"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));
    }
}
