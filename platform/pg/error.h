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
inline const char *const unreadableValue = "Valoarea coloanei %1 nu poate fi citita: \"%2\"";
inline const char *const notOpen = "Cannot perform this operation on a closed dataset";
inline const char *const notEditable = "Cannot modify a read-only dataset";
inline const char *const readOnlyField = "Field '%1' cannot be modified";
inline const char *const noCurrentRow = "Cannot perform this operation on an empty dataset";
inline const char *const rowChangedByOther =
    "Inregistrarea a fost modificata sau stearsa de alt utilizator. "
    "Anulati modificarea si reincarcati lista";
inline const char *const lockedByOther =
    "Inregistrarea este blocata de alt utilizator. Nu s-a scris nimic; incercati din nou";
inline const char *const cancelled = "Asteptarea serverului a fost anulata. Operatia nu s-a incheiat";
inline const char *const connectTimedOut = "timeout expired";
inline const char *const waitingForConnection = "Se asteapta conectarea la serverul bazei de date...";
inline const char *const waitingForServer = "Se asteapta raspunsul serverului bazei de date...";
// What became of a write whose reply never came: the reason, then the outcome.
inline const char *const waitCancelled = "Asteptarea serverului a fost anulata";
inline const char *const connectionBroke = "Legatura cu serverul s-a intrerupt";
inline const char *const outcomeWritten = " dupa trimiterea modificarii; modificarea a fost scrisa";
inline const char *const outcomeNotWritten =
    "; modificarea nu a fost scrisa si inregistrarea a ramas in editare. Incercati din nou";
inline const char *const outcomeUnknown =
    " dupa trimiterea modificarii si nu se poate afla acum daca a fost scrisa. Inregistrarea a ramas in "
    "editare; la iesirea din editare se verifica intai ce s-a scris";
// Leaving a row whose earlier write has no known outcome: what the server holds now decides.
inline const char *const earlierWriteStored =
    "Modificarea trimisa anterior a fost scrisa; inregistrarea arata acum valorile scrise";
inline const char *const editsNotWritten = ". Valorile din editare nu au fost scrise";
inline const char *const earlierWriteOtherValues =
    "Inregistrarea are acum alte valori decat cele de la care ati pornit si decat cele trimise; nu se poate "
    "sti daca modificarea trimisa anterior a fost scrisa. Inregistrarea arata acum valorile de pe server";
inline const char *const earlierWriteRowLost =
    "Inregistrarea nu mai este pe server asa cum a fost citita; nu se poate sti daca modificarea trimisa "
    "anterior a fost scrisa. Reincarcati lista";
inline const char *const earlierWriteUnknown =
    "Nu se poate afla acum daca modificarea trimisa anterior a fost scrisa. Inregistrarea a ramas in "
    "editare; incercati din nou cand legatura cu serverul revine";
inline const char *const deleteOutcomeDeleted = " dupa trimiterea stergerii; inregistrarea a fost stearsa";
inline const char *const deleteOutcomeNotDeleted = "; inregistrarea nu a fost stearsa";
inline const char *const deleteOutcomeUnknown =
    " dupa trimiterea stergerii si nu se poate afla acum daca inregistrarea a fost stearsa. "
    "Reincarcati lista cand legatura revine";
inline const char *const rootCertificatesUnwritable =
    "Nu se poate scrie fisierul temporar cu certificatele serverelor (%1): %2";
} // namespace texts

// SQLSTATEs the layer gives its own failures: the connection broke during a statement, or the
// clerk cancelled the wait for it.
namespace sqlstate {
inline const char *const connectionLost = "08006";
inline const char *const cancelled = "57014";
} // namespace sqlstate

} // namespace korvat::pg
