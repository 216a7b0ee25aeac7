// Failure hooks of the byte store, compiled only into the static form used by
// the tests (ORVUT_TEST_HOOKS).  Each Fail...At(n) makes the nth matching call
// from now on fail (n = 1: the very next one); 0 turns the hook off.
#pragma once

namespace orvuttest {

// The nth IOCreate fails with -1 and leaves its out argument untouched.
void FailCreateAt(int n);
// The nth Write on any store fails with -1 and stores nothing.
void FailWriteAt(int n);
// The nth Write on any store takes only half of its bytes (at least one
// byte short) and reports the short count with result 0.
void ShortWriteAt(int n);
// Number of stores created and not yet closed.
int LiveStores();

}  // namespace orvuttest
