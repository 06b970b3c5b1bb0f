#pragma once

#include <cstddef>

// How the program's allocator keeps and gives back memory. Called once at the start of main(), and by the
// benchmarks that time work as the program does it.
namespace AllocatorSettings {

// Blocks of 8 MiB and more (a long selection's text, a decoded picture) get pages of their own that go back to the
// system when freed. Left to itself the allocator raises this threshold after the first such block is freed, and
// later ones then stay in the heap: a 12 MB selection would keep tens of megabytes after its windows closed.
// Below it come the buffers every frame of a window needs again (a copy of the window's image, the web view's
// texture: 2 to 8 MB): given pages of their own, each frame paid for every page of them anew, and a page shown in
// the content panel waited 40 ms behind one such frame. Up to 32 MiB freed at the heap's top is kept for them.
// Threads share at most `maxArenas` heaps: left to itself the allocator gives each of the pool threads that decode
// and read one of its own (up to eight per core), and each kept 15 to 25 MiB of what those threads had freed, which
// no heap but its own could use again: a press on a hundred pictures, repeated, grew the program by hundreds of
// megabytes.
void apply();

inline constexpr int maxArenas = 4;
inline constexpr std::size_t keptHeapTop = 32 * 1024 * 1024;

// Gives what the heaps hold free back to the system, keeping `keptTop` bytes at the main heap's top for the frames
// to come. With none kept (no window is left to draw) the threads' heaps give back their tops as well, through a
// few short threads of its own. Takes each heap's lock in turn, for a few milliseconds at most: run it off the main
// thread. Any thread.
void giveBackFreeMemory(std::size_t keptTop = keptHeapTop);

} // namespace AllocatorSettings
