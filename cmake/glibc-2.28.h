// Force-included into every C++ file when MORVANE_GLIBC_2_28 is on (cmake/Portable.cmake).
//
// GCC 10's C++ runtime, built on glibc 2.30 or later, waits on std::condition_variable and locks
// std::timed_mutex against the steady clock through pthread_cond_clockwait and
// pthread_mutex_clocklock, which glibc 2.28 lacks. Without these two macros the runtime's headers
// wait through pthread_cond_timedwait and pthread_mutex_timedlock instead, with a deadline on the
// system clock computed from the steady one, as GCC 9 did: the programs then need nothing newer
// than glibc 2.28.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
