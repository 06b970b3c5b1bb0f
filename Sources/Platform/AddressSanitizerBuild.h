#pragma once

// TOBREL_ADDRESS_SANITIZER is defined in a build with AddressSanitizer (clang's and gcc's spellings), where the
// runtime's shadow memory and its leak check change what a process may do with its address space and its end.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOBREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TOBREL_ADDRESS_SANITIZER)
#define TOBREL_ADDRESS_SANITIZER 1
#endif
