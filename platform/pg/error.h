// The data-access layer's errors are the program's own (platform/error); the texts it raises are
// kept here in one place.
#pragma once

#include "platform/error/error.h"

namespace korvat::pg {

using korvat::Error;
using korvat::ProgrammingError;

namespace texts {
inline const char *const openedConnection = "Cannot perform this operation on an opened connection";
inline const char *const fieldNotFound = "Field '%1' not found";
inline const char *const typeMismatch = "Type mismatch for field '%1', expecting: %2 actual: %3";
inline const char *const notOpen = "Cannot perform this operation on a closed dataset";
inline const char *const notEditable = "Cannot modify a read-only dataset";
inline const char *const readOnlyField = "Field '%1' cannot be modified";
inline const char *const noCurrentRow = "Cannot perform this operation on an empty dataset";
inline const char *const rowChangedByOther =
    "Inregistrarea a fost modificata sau stearsa de alt utilizator. "
    "Anulati modificarea si reincarcati lista";
inline const char *const lockedByOther =
    "Inregistrarea este blocata de alt utilizator. Nu s-a scris nimic; incercati din nou";
inline const char *const rootCertificatesUnwritable =
    "Nu se poate scrie fisierul temporar cu certificatele serverelor (%1): %2";
} // namespace texts

} // namespace korvat::pg
