// Where the tests find their data and the built program. Both are absolute
// paths of this checkout and its build, which differ from one clone to the
// next: they are compiled into one small generated file only, so that the
// command line of every other test object stays the same in every clone and
// the compiler cache serves them.
#pragma once

// The folder of test data files (tests/fixtures of the checkout).
const char* zulFixturesDir();
// The program built beside the tests, for the tests that start it as a
// second process; empty in a build without it.
const char* zulExePath();
