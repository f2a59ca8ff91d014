// A process that shows what a new TLS client context of this process offers a server, under whatever
// OpenSSL configuration its environment names (OPENSSL_CONF), started by the TLS group tests:
//   korvat_tls_child system [SET]    as libpq's contexts are without the program: OpenSSL as it loaded
//                                    its configuration
//   korvat_tls_child program [SET]   after the program's own TLS setting, as before its first connect
// SET, when given, is a named set of TLS commands of the configuration applied to the context too.
// It prints the context's security level, protocol versions and options, then the ClientHello the
// context sends: its cipher suites, each extension's bytes, and by name the groups it offers and those
// it sends key shares for (the key shares themselves are random).
#include "platform/pg/tlsgroups.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <openssl/bio.h>
#include <openssl/ssl.h>

namespace {

// The ClientHello as the context writes it.
void capture(int sent, int, int contentType, const void *buf, size_t len, SSL *, void *arg)
{
    const auto *bytes = static_cast<const unsigned char *>(buf);
    if (sent && contentType == SSL3_RT_HANDSHAKE && len > 0 && bytes[0] == SSL3_MT_CLIENT_HELLO)
        static_cast<std::string *>(arg)->assign(reinterpret_cast<const char *>(bytes), len);
}

// Reads a ClientHello front to back; a read past its end leaves failed set.
class Reader {
public:
    explicit Reader(const std::string &bytes) : m_bytes(bytes) {}
    unsigned number(size_t width)
    {
        unsigned value = 0;
        for (size_t i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(take(1)[0]);
        return value;
    }
    std::string take(size_t count)
    {
        if (m_failed || count > m_bytes.size() - m_at) {
            m_failed = true;
            return std::string(count, '\0');
        }
        m_at += count;
        return m_bytes.substr(m_at - count, count);
    }
    bool atEnd() const { return m_at == m_bytes.size(); }
    bool failed() const { return m_failed; }

private:
    const std::string m_bytes;
    size_t m_at = 0;
    bool m_failed = false;
};

std::string hex(const std::string &bytes)
{
    std::string text;
    char digits[3];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        text += digits;
    }
    return text;
}

std::string groupName(SSL *ssl, unsigned id)
{
    // OpenSSL takes a group's TLS code point marked as such; a plain number would be an NID.
    if (const char *name = SSL_group_to_name(ssl, int(id) | TLSEXT_nid_unknown))
        return name;
    return "0x" + hex(std::string{char(id >> 8), char(id & 0xff)});
}

// Lists the ClientHello's fields; false when it is not one.
bool describeHello(SSL *ssl, const std::string &hello)
{
    // type (1), length (3), legacy version (2), random (32), session id (1 + n), cipher suites
    // (2 + n), compression methods (1 + n), extensions (2 + n): each a type (2), a length (2), its data.
    Reader reader(hello);
    reader.take(1 + 3 + 2 + 32);
    reader.take(reader.number(1));
    std::printf("cipher suites: %s\n", hex(reader.take(reader.number(2))).c_str());
    reader.take(reader.number(1));
    Reader extensions(reader.take(reader.number(2)));
    while (!extensions.atEnd() && !extensions.failed()) {
        const unsigned type = extensions.number(2);
        const std::string data = extensions.take(extensions.number(2));
        Reader fields(data);
        std::string names;
        if (type == TLSEXT_TYPE_supported_groups) {
            for (Reader list(fields.take(fields.number(2))); !list.atEnd() && !list.failed();)
                names += " " + groupName(ssl, list.number(2));
            std::printf("groups:%s\n", names.c_str());
        } else if (type == TLSEXT_TYPE_key_share) {
            for (Reader shares(fields.take(fields.number(2))); !shares.atEnd() && !shares.failed();) {
                names += " " + groupName(ssl, shares.number(2));
                shares.take(shares.number(2));
            }
            std::printf("key shares:%s\n", names.c_str());
        } else {
            std::printf("extension %u: %s\n", type, hex(data).c_str());
        }
        if (fields.failed())
            return false;
    }
    return reader.atEnd() && !reader.failed() && !extensions.failed();
}

} // namespace

int main(int argc, char **argv)
{
    const bool known =
        argc >= 2 && argc <= 3 && (std::strcmp(argv[1], "system") == 0 || std::strcmp(argv[1], "program") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: korvat_tls_child system|program [SET]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "program") == 0)
        korvat::pg::preferServerKeyShare();
    else
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);

    // The method libpq makes its contexts with.
    SSL_CTX *context = SSL_CTX_new(TLS_method());
    if (!context)
        return 1;
    if (argc == 3 && SSL_CTX_config(context, argv[2]) != 1)
        std::printf("set %s: not applied\n", argv[2]);
    std::printf("security level: %d\n", SSL_CTX_get_security_level(context));
    std::printf("protocol versions: %lx %lx\n", static_cast<unsigned long>(SSL_CTX_get_min_proto_version(context)),
                static_cast<unsigned long>(SSL_CTX_get_max_proto_version(context)));
    std::printf("options: %llx\n", static_cast<unsigned long long>(SSL_CTX_get_options(context)));

    SSL *ssl = SSL_new(context);
    std::string hello;
    SSL_set_msg_callback(ssl, capture);
    SSL_set_msg_callback_arg(ssl, &hello);
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_connect_state(ssl);
    // Stops once the ClientHello is written, for want of an answer.
    SSL_do_handshake(ssl);
    const bool described = describeHello(ssl, hello);
    SSL_free(ssl);
    SSL_CTX_free(context);
    if (!described) {
        std::fprintf(stderr, "no ClientHello to read (%zu bytes)\n", hello.size());
        return 1;
    }
    return 0;
}
