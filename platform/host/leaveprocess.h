// The last step of every ending of the program, after the exit chain: the
// process exits with `code`, its standard output flushed first. It has a
// file of its own so that a test program can link its own last step in
// its place (tests/support/test_support.cpp throws instead, so that a test
// sees the ending and goes on); the program itself always has this one.
#pragma once

[[noreturn]] void LeaveProcess(int code);
