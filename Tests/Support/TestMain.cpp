#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

// A test executable that needs work done before the QApplication exists (WebEngine's URL schemes must be declared
// first) defines this; the others leave it out.
void prepareTestProcess() __attribute__((weak));

// The main() of every test executable: a temporary HOME with the XDG folders inside it, then a QApplication
// (offscreen unless the test runs on a display) so widgets, timers and the main-thread dispatch work.
int main(int argc, char **argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tobrel-test-XXXXXX"));
    root.setAutoRemove(qEnvironmentVariableIsEmpty("TOBREL_KEEP_TEST_HOME"));
    const QByteArray home = QFile::encodeName(root.path());
    const QByteArray runtime = home + "/run";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
    setenv("HOME", home.constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("TOBREL_REDUCE_MOTION", "0", 0);
    setenv("TOBREL_STILL_HELPER", TOBREL_STILL_HELPER_PATH, 0);
    setenv("TOBREL_OCR_HELPER", TOBREL_OCR_HELPER_PATH, 0);
    setenv("TOBREL_COLOUR_HELPER", TOBREL_COLOUR_HELPER_PATH, 0);
    setenv("TOBREL_PICTURE_HELPER", TOBREL_PICTURE_HELPER_PATH, 0);
    // As the program does: no forked registry scanner in a process full of threads.
    setenv("GST_REGISTRY_FORK", "no", 0);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);

    if (prepareTestProcess)
        prepareTestProcess();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
