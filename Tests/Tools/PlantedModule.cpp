// A module with a static initializer that leaks a block (planted_faults module loads it): the loader runs the
// initializer, so only the loader's frames lie below ours.

namespace {

void *volatile kept = nullptr;

__attribute__((noinline)) void leakAtLoad()
{
    kept = new char[32];
    kept = nullptr;
}

const bool loaded = (leakAtLoad(), true);

} // namespace

extern "C" bool plantedModuleLoaded()
{
    return loaded;
}
