// The key-exchange groups that libpq's TLS connections offer. PostgreSQL servers up to version 17
// accept only P-256 for the TLS 1.3 key exchange, while OpenSSL's client sends its first key share
// for X25519 alone: every connection would cost a HelloRetryRequest, one round trip more.
#pragma once

namespace korvat::pg {

// Makes every TLS context that OpenSSL creates in this process from now on (libpq makes one for each
// connection) offer P-256 first, with its key share in the first flight, then X25519 and the rest of
// OpenSSL's default groups. Everything else the system's OpenSSL configuration sets for TLS stays as
// it is (minimum protocol version, ciphers, security level, ...), and a system that names its own
// groups keeps them. Where that cannot be done exactly, nothing changes. The first call does the
// work; later ones return at once. Called before the first connection.
void preferServerKeyShare();

} // namespace korvat::pg
