#pragma once

#include <QtGlobal>

// Asks the kernel to back a large buffer that is about to be written for the first time with large pages (2 MiB on
// x86-64) where it can. Each small page costs a fault on first touch, and on a virtual machine a fault is dear: a
// 10 MB text read from a file, then decoded, spent most of its 100 ms in faults. Only whole large pages inside the
// buffer are advised; a small buffer, or a system without transparent large pages, is left as it is. The advice
// changes no contents and no size. Safe from any thread.
namespace LargePages {

// Buffers below this size are left alone: they span no large page worth the advice.
constexpr qsizetype minimumBytes = 4 * 1024 * 1024;

void advise(void *data, qsizetype bytes);

} // namespace LargePages
