#pragma once
// Clang's thread-safety attributes, empty for other compilers. Clang builds (the fuzzers, a
// clang-tidy run) check what is annotated with -Wthread-safety.
//
// What is annotated: RecursiveLock is a capability and LockGuard a scoped one. The PortEntry
// fields marked [lock] are not GUARDED_BY: clang 14 cannot model a lock its holder takes again
// (every hook and method re-takes libraryLock under a caller that holds it), so the analysis
// would flag correct code; the [lock] comments and the ThreadSanitizer build hold them instead.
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
