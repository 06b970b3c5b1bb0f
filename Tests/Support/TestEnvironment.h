#pragma once

#include "Platform/AddressSanitizerBuild.h"

#include <QString>

#include <functional>

// Every test process runs with HOME and the XDG folders pointing into a temporary tree made at start
// (TestMain.cpp), so nothing a test does touches the real user's files.
namespace TestEnvironment {

QString home();
// A fresh empty folder under the temporary tree.
QString makeFolder(const QString &name);
// Writes a file (creating parents) and returns its absolute path.
QString writeFile(const QString &path, const QByteArray &contents);

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000);

// A build with AddressSanitizer, where every allocation unwinds its whole stack: work costs many times the processor
// time it costs in the shipped build, so a budget sized for that build may run out first.
#ifdef TOBREL_ADDRESS_SANITIZER
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

} // namespace TestEnvironment
