#pragma once

#include <QtGlobal>

#include <sys/types.h>

#include <vector>

// Processes of another user (uid 65534, "nobody") that connect to a port of 127.0.0.1 over and over, each keeping
// `inFlight` attempts open at once and each waiting until the server closes them, while every process holds
// `heldPairs` loopback connections of its own (a long socket table, as a busy machine has). Making a process of
// another user needs root: check possible() first. The children use system calls only (the parent has threads).
class ForeignUserFlood {
public:
    struct Options {
        quint16 port = 0;
        int processes = 4;
        int connectionsEach = 2500; // at least this many each, and on until finish()
        int inFlight = 64;
        int heldPairs = 0;
    };
    struct Outcome {
        int connections = 0; // made by all processes together
        int answered = 0; // of those, connections that got a byte from the server
        bool complete = false; // every process reported
    };

    static bool possible();

    explicit ForeignUserFlood(const Options &options);
    ~ForeignUserFlood(); // kills and reaps whatever still runs

    // Waits until every process holds its own connections and has begun connecting.
    bool waitUntilFlooding(int timeoutMs);
    // Lets the processes stop once each has made its connections, and collects what they made.
    Outcome finish(int timeoutMs);

private:
    struct Child {
        pid_t pid = -1;
        int report = -1; // read end: a byte when flooding, then two ints
        bool ready = false;
    };
    std::vector<Child> m_children;
    int m_stop = -1; // write end: closed to let the children stop
};
