// Linked into a test program, replaces the global operator new so that a test can make one
// allocation on its own thread fail with std::bad_alloc.
#ifndef TESTS_SUPPORT_FAILING_NEW_H
#define TESTS_SUPPORT_FAILING_NEW_H

namespace failing_new {

// False in sanitizer builds, whose run-times own operator new: tests of allocation failure skip
// there and run in the plain build.
bool Available();

// After `skip` more successful allocations on the calling thread, the next one throws
// std::bad_alloc (or returns null for the nothrow forms); later ones succeed again.
void FailAllocationAfter(int skip);
// Turns a pending failure off; returns true when it had already happened.
bool Disarm();

}  // namespace failing_new

#endif  // TESTS_SUPPORT_FAILING_NEW_H
