#include "platform/host/sizecount.h"

namespace {

// Set before the first reading and only read afterwards: the readers'
// threads see it as it was when they were started.
SizeCount Counted = SizeCount::Length;

}  // namespace

void SetSizeCount(SizeCount count) { Counted = count; }

SizeCount CountedSize() { return Counted; }
