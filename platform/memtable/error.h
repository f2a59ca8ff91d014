// The memory table's errors are the program's own (platform/error).
#pragma once

#include "platform/error/error.h"

namespace korvat::memtable {

using korvat::Error;
using korvat::ProgrammingError;

} // namespace korvat::memtable
