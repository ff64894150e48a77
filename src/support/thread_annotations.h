// What a field or function needs of the locks, in a form clang's
// -Wthread-safety checks at compile time (MKPAD_THREAD_SAFETY=ON builds
// with it, warnings as errors). Other compilers see nothing.
#ifndef MKPAD_SUPPORT_THREAD_ANNOTATIONS_H_
#define MKPAD_SUPPORT_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define MKPAD_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MKPAD_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) MKPAD_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime, or let it go for it.
#define SCOPED_CAPABILITY MKPAD_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only with the lock held.
#define GUARDED_BY(lock) MKPAD_THREAD_ANNOTATION(guarded_by(lock))
// A function called only with the locks held, which holds them at its end.
#define REQUIRES(...) MKPAD_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function called only without the locks, which it takes itself.
#define EXCLUDES(...) MKPAD_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the locks (none named: the object itself).
#define ACQUIRE(...) MKPAD_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets the locks go (none named: the object itself).
#define RELEASE(...) MKPAD_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that tells the analysis the lock is held, where it cannot see
// so itself (a condition variable's predicate runs with it held).
#define ASSERT_CAPABILITY(lock) MKPAD_THREAD_ANNOTATION(assert_capability(lock))

#endif  // MKPAD_SUPPORT_THREAD_ANNOTATIONS_H_
