#pragma once

#include "Platform/AddressSanitizerBuild.h"

#ifdef TOBREL_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

// The leak check of a sanitized build, run where the process asks for it. A helper never reaches the runtime's own
// check at exit: it ends with _exit or is killed, so it checks itself before it ends and after each job (a warm
// helper may be killed between jobs, and what a job left behind is then found when the job is done). The check
// reports and goes on; the run's gate reads its reports (tools/sanitizer-reports). Nothing in any other build.
// Plain C++, for the helper programs too.
namespace LeakCheck {

inline void now()
{
#ifdef TOBREL_ADDRESS_SANITIZER
    __lsan_do_recoverable_leak_check();
#endif
}

} // namespace LeakCheck
