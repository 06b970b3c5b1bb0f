// One planted fault per mode, built with the project's sanitizer flags (TOBREL_SANITIZE) for sanitizer-gates-test,
// which runs each mode with the options and suppression lists of tools/test and checks that the gates report it.
//   planted_faults timer    a leak in a timer's slot, which Qt calls while glib's main loop dispatches an event
//   planted_faults engine   a leak in a function of ours that the web engine's library calls (a parent's childEvent,
//                           sent from the scheme handler's constructor, which runs without the engine started)
//   planted_faults gobject  a leak in a callback of ours that gobject calls (as our GStreamer signal handlers are)
//   planted_faults segv     a crash on a thread of ours
//   planted_faults gmalloc  a leak of ours in memory glib allocated for us (a g_strdup_printf string)
//   planted_faults module   a leak in a static initializer of a module the program loads (planted_module)
//   planted_faults double-unref
//                           an object of glib's type system unreferenced once too often by a function of ours
//   planted_faults abort-at-quit
//                           an abort once the event loop has quit (as a qFatal or std::terminate at quit)
//   planted_faults hang-on-term
//                           a program that goes on after SIGTERM ("ready" on standard output once it ignores it)
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineUrlSchemeHandler>

#include <glib-object.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace {

void *volatile kept = nullptr;

// The planted leak: a block whose only pointer is dropped at once.
__attribute__((noinline)) void leakABlock(size_t size)
{
    kept = new char[size];
    kept = nullptr;
}

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *) override {}
};

class Parent : public QObject {
protected:
    void childEvent(QChildEvent *) override { leakABlock(48); }
};

void weakNotify(gpointer, GObject *)
{
    leakABlock(40);
}

__attribute__((noinline)) void leakAString(int number)
{
    gchar *volatile text = g_strdup_printf("planted %d", number);
    text = nullptr;
}

__attribute__((noinline)) void releaseTwice(GObject *object)
{
    g_object_unref(object);
    g_object_unref(object);
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "timer") == 0) {
        QCoreApplication app(argc, argv);
        QTimer::singleShot(0, &app, [&app] {
            leakABlock(24);
            app.quit();
        });
        return app.exec();
    }
    if (std::strcmp(mode, "engine") == 0) {
        QCoreApplication app(argc, argv);
        Parent parent;
        new SchemeHandler(&parent);
        return 0;
    }
    if (std::strcmp(mode, "gobject") == 0) {
        GObject *object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_object_weak_ref(object, weakNotify, nullptr);
        g_object_unref(object);
        return 0;
    }
    if (std::strcmp(mode, "segv") == 0) {
        std::thread([] {
            volatile int *nowhere = nullptr;
            *nowhere = 1;
        }).join();
        return 0;
    }
    if (std::strcmp(mode, "gmalloc") == 0) {
        leakAString(7);
        return 0;
    }
    if (std::strcmp(mode, "module") == 0) {
        if (!dlopen(PLANTED_MODULE, RTLD_NOW)) {
            std::fprintf(stderr, "planted_faults: %s\n", dlerror());
            return 2;
        }
        return 0;
    }
    if (std::strcmp(mode, "double-unref") == 0) {
        releaseTwice(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        return 0;
    }
    if (std::strcmp(mode, "abort-at-quit") == 0) {
        QCoreApplication app(argc, argv);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        std::abort();
    }
    if (std::strcmp(mode, "hang-on-term") == 0) {
        std::signal(SIGTERM, SIG_IGN);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    std::fprintf(stderr, "usage: planted_faults timer|engine|gobject|segv|gmalloc|module|double-unref|abort-at-quit|"
                         "hang-on-term\n");
    return 2;
}
