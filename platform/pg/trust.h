// Which servers a connection trusts, as libpq's file options express it: the CA certificates a
// server's certificate must chain to, and the path that names no file for every file of the user's
// that libpq would otherwise read.
#pragma once

#include <QByteArray>

namespace korvat::pg {

// A path that names no file and that no user can create, given to libpq for its passfile, client
// certificate and key, root certificates and revocation lists, so that none of the user's own
// (~/.pgpass, ~/.postgresql/..., %APPDATA%\postgresql\...) takes part in a connection. An empty value
// would mean "the default file".
extern const char *const noFile;

// libpq's sslrootcert for a connection that trusts exactly the CA certificates of pem (PEM text):
// a file of this process's own holding pem, noFile when pem is empty. libpq reads root certificates
// only from a file, so the first connection that trusts pem writes it into the user's temporary
// folder (readable by the user alone); it stays open, and is removed, when the process ends. A file
// that has gone or no longer holds pem is written anew. Raises Error when it cannot be written.
QByteArray rootCertificateFile(const QByteArray &pem);

} // namespace korvat::pg
