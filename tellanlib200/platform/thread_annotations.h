#pragma once
// Clang's thread-safety attributes, empty for other compilers. scripts/thread-safety.sh builds
// the library with clang 14 and -Wthread-safety -Werror, so what is annotated is checked in CI.
//
// What is annotated: RecursiveLock (libraryLock) and Mutex are capabilities, LockGuard and
// MutexLock scoped ones; fields say which lock guards them (TELLAN_GUARDED_BY) and functions
// which lock their caller must hold (TELLAN_REQUIRES) or must not hold (TELLAN_EXCLUDES). The
// PortEntry fields marked [lock] are guarded by the Library's libraryLock, which a PortEntry
// cannot name; the [lock] comments and the ThreadSanitizer build hold those.
#if defined(__clang__)
#define TELLAN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TELLAN_THREAD_ANNOTATION(x)
#endif

#define TELLAN_CAPABILITY(x) TELLAN_THREAD_ANNOTATION(capability(x))
#define TELLAN_SCOPED_CAPABILITY TELLAN_THREAD_ANNOTATION(scoped_lockable)
#define TELLAN_GUARDED_BY(x) TELLAN_THREAD_ANNOTATION(guarded_by(x))
#define TELLAN_ACQUIRE(...) TELLAN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TELLAN_TRY_ACQUIRE(...) TELLAN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TELLAN_RELEASE(...) TELLAN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TELLAN_REQUIRES(...) TELLAN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TELLAN_EXCLUDES(...) TELLAN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TELLAN_NO_THREAD_SAFETY_ANALYSIS TELLAN_THREAD_ANNOTATION(no_thread_safety_analysis)
