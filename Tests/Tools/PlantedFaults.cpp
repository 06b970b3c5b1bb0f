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
//   planted_faults clean    nothing: a control, which passes every gate
//   planted_faults exit-2   a program that ends with status 2 after its leak check
//   planted_faults no-check a program that ends with status 0 past its leak check (_exit)
//   planted_faults fontconfig
//                           a fontconfig configuration made by a function of ours and never destroyed
//   planted_faults gst-kept-ref [clean]
//                           a reference of ours kept on buffers GStreamer made on its streaming thread (with
//                           "clean", none kept: the control)
//   planted_faults pool [clean]
//                           the helper pool as the program holds it (BoundedHelperPool), running planted_faults
//                           itself as its helper: a job, then the program's end (endAll()); the helper leaks after
//                           the job (with "clean", it does not)
//   PLANTED_HELPER=exit|quick-exit|pool|pool-clean planted_faults
//                           a helper: one byte answered per byte read, ending at the end of its input with _exit(0)
//                           (exit), std::_Exit(0) (quick-exit) or, leaking after each answer, _exit(0) (pool); each
//                           checks itself as the helpers do (Platform/LeakCheck.h) and leaks as it ends
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineUrlSchemeHandler>

#include "Platform/BoundedHelperPool.h"
#include "Platform/GStreamerLiveObjects.h"
#include "Platform/LeakCheck.h"

#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <gst/gst.h>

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

__attribute__((noinline)) void loadFontConfiguration()
{
    FcConfig *volatile configuration = FcInitLoadConfigAndFonts();
    configuration = nullptr;
}

// Buffers fakesrc made on its streaming thread, a reference of ours kept on each (reachable: no leak to the runtime).
GstBuffer *keptBuffers[4] = {};
int keptCount = 0;

void keepBuffer(GstElement *, GstBuffer *buffer, GstPad *, gpointer)
{
    if (keptCount < 4)
        keptBuffers[keptCount++] = gst_buffer_ref(buffer);
}

int runPipeline(bool keep)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return 2;
    GStreamerLiveObjects::reportAtExit();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        "fakesrc num-buffers=3 sizetype=fixed sizemax=64 ! fakesink name=sink signal-handoffs=true", &error);
    if (!pipeline) {
        std::fprintf(stderr, "planted_faults: %s\n", error ? error->message : "no pipeline");
        return 2;
    }
    if (keep) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        g_signal_connect(sink, "handoff", G_CALLBACK(keepBuffer), nullptr);
        gst_object_unref(sink);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}

// A helper as ours are: one byte answered per byte read, checked before each job, ending at the end of its input.
[[noreturn]] void serveAsHelper(const char *how)
{
    const bool leakEachJob = std::strcmp(how, "pool") == 0;
    const bool leakAtEnd = std::strcmp(how, "pool-clean") != 0;
    for (;;) {
        LeakCheck::now();
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1 || ::write(STDOUT_FILENO, &byte, 1) != 1)
            break;
        if (leakEachJob)
            leakABlock(56);
    }
    if (leakAtEnd && !leakEachJob)
        leakABlock(64);
    LeakCheck::now();
    if (std::strcmp(how, "quick-exit") == 0)
        std::_Exit(0);
    _exit(0);
}

// The program's side of a helper: started, sent one byte and kept warm, until the program's end ends it.
int runHelper(const char *self, const char *how, bool throughPool)
{
    ::setenv("PLANTED_HELPER", how, 1);
    const QString program = QString::fromLocal8Bit(self);
    BoundedHelperPool::Bounds bounds;
    bounds.processorMilliseconds = 20000;
    bounds.wallMilliseconds = 60000;
    BoundedHelperPool pool([program] { return program; }, bounds);
    const auto exchange = [](int socket, BoundedHelperPool::Clock::time_point deadline) {
        char byte = 'x';
        return BoundedHelperPool::send(socket, &byte, 1, deadline)
            && BoundedHelperPool::receive(socket, &byte, 1, deadline);
    };
    if (pool.run(exchange) != BoundedHelperPool::Outcome::done)
        return 2;
    // The helper waits warm for the next job; the program ends.
    if (throughPool)
        BoundedHelperPool::endAll();
    else
        pool.stopIdle();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *helper = std::getenv("PLANTED_HELPER"))
        serveAsHelper(helper);
    const char *mode = argc > 1 ? argv[1] : "";
    const bool clean = argc > 2 && std::strcmp(argv[2], "clean") == 0;
    if (std::strcmp(mode, "clean") == 0)
        return 0;
    if (std::strcmp(mode, "exit-2") == 0)
        return 2;
    if (std::strcmp(mode, "no-check") == 0)
        _exit(0);
    if (std::strcmp(mode, "fontconfig") == 0) {
        loadFontConfiguration();
        return 0;
    }
    if (std::strcmp(mode, "gst-kept-ref") == 0)
        return runPipeline(!clean);
    if (std::strcmp(mode, "pool") == 0)
        return runHelper(argv[0], clean ? "pool-clean" : "pool", true);
    if (std::strcmp(mode, "helper") == 0 && argc > 2)
        return runHelper(argv[0], argv[2], false);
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
                         "hang-on-term|clean|exit-2|no-check|fontconfig|gst-kept-ref [clean]|pool [clean]|helper exit|quick-exit\n");
    return 2;
}
