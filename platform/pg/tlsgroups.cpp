#include "platform/pg/tlsgroups.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

// libpq gives no access to the TLS context it makes for a connection before the handshake. What
// every new context takes without being asked is the "system_default" set of TLS commands that
// OpenSSL read from its configuration file at start-up. So the sets the system's file gives are read
// here, the groups are added to system_default, and the whole is handed back to OpenSSL as a
// configuration of its own, which replaces the sets it held. Whatever cannot be read or written back
// exactly leaves OpenSSL as it was: the cost of that is a round trip, never a weaker policy.

namespace korvat::pg {

namespace {

// OpenSSL 3's default groups, with P-256 (the only group a PostgreSQL server up to 17 accepts unless
// its ssl_ecdh_curve is changed) moved to the front: the client's first flight carries a key share
// for the first group only.
constexpr const char *serverFirstGroups[] = {"P-256",     "X25519",    "X448",      "P-521",     "P-384",
                                             "ffdhe2048", "ffdhe3072", "ffdhe4096", "ffdhe6144", "ffdhe8192"};

constexpr const char *systemDefault = "system_default";

// One named set of TLS commands of OpenSSL's ssl_conf module, in the configuration's order.
struct Command {
    std::string name;
    std::string value;
    bool operator==(const Command &) const = default;
};
struct CommandSet {
    std::string name;
    std::vector<Command> commands;
    bool operator==(const CommandSet &) const = default;
};
using TlsSettings = std::vector<CommandSet>;

struct FreeConf {
    void operator()(CONF *conf) const { NCONF_free(conf); }
};
struct FreeContext {
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
struct FreeBio {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct FreeText {
    void operator()(char *text) const { OPENSSL_free(text); }
};
using ConfHandle = std::unique_ptr<CONF, FreeConf>;

std::vector<Command> section(const CONF *conf, const char *name)
{
    std::vector<Command> commands;
    const STACK_OF(CONF_VALUE) *values = NCONF_get_section(conf, name);
    for (int i = 0; i < sk_CONF_VALUE_num(values); ++i) {
        const CONF_VALUE *value = sk_CONF_VALUE_value(values, i);
        commands.push_back({value->name, value->value});
    }
    return commands;
}

// The sets of TLS commands a configuration gives, found as OpenSSL finds them when it loads it: the
// section that openssl_conf names, its ssl_conf module (the last one, since each replaces the sets of
// the one before), a section for each set. Empty when it gives none; nullopt when OpenSSL would refuse
// them (a set whose section is missing or empty).
std::optional<TlsSettings> tlsSettings(const CONF *conf)
{
    ERR_set_mark();
    const char *init = NCONF_get_string(conf, nullptr, "openssl_conf");
    ERR_pop_to_mark();
    std::optional<std::string> sslSection;
    for (const Command &module : init ? section(conf, init) : std::vector<Command>()) {
        // "ssl_conf.2" names the module as "ssl_conf" does.
        const std::string_view name(module.name);
        if (name.substr(0, name.rfind('.')) == "ssl_conf")
            sslSection = module.value;
    }
    TlsSettings settings;
    if (!sslSection)
        return settings;
    for (const Command &set : section(conf, sslSection->c_str())) {
        settings.push_back({set.name, section(conf, set.value.c_str())});
        if (settings.back().commands.empty())
            return std::nullopt;
    }
    if (settings.empty())
        return std::nullopt;
    return settings;
}

// The system's sets as OpenSSL holds them since it read its configuration file; nullopt when they
// cannot be told for sure.
std::optional<TlsSettings> systemSettings(SSL_CTX *scratch)
{
    const std::unique_ptr<char, FreeText> file(CONF_get1_default_config_file());
    if (!file)
        return std::nullopt;
    TlsSettings settings;
    // OpenSSL reads no file when the name is empty, and runs on its built-in defaults without one.
    if (*file) {
        const ConfHandle conf(NCONF_new(nullptr));
        if (!conf)
            return std::nullopt;
        if (NCONF_load(conf.get(), file.get(), nullptr) > 0) {
            std::optional<TlsSettings> read = tlsSettings(conf.get());
            if (!read)
                return std::nullopt;
            settings = std::move(*read);
        } else if (ERR_GET_REASON(ERR_peek_last_error()) != CONF_R_NO_SUCH_FILE) {
            return std::nullopt;
        }
    }
    // The file may have changed since OpenSSL read it, or OpenSSL may have stopped loading it before
    // its TLS sets: every set read must be one OpenSSL holds and applies, and without a system_default
    // in the file OpenSSL must hold none either.
    for (const CommandSet &set : settings)
        if (SSL_CTX_config(scratch, set.name.c_str()) != 1)
            return std::nullopt;
    const bool readsDefault =
        std::any_of(settings.begin(), settings.end(), [](const CommandSet &set) { return set.name == systemDefault; });
    if (!readsDefault && SSL_CTX_config(scratch, systemDefault) == 1)
        return std::nullopt;
    return settings;
}

// "Curves" is the older name of the same command; OpenSSL takes command names in any case, and
// compares them as here.
bool namesGroups(const Command &command)
{
    return OPENSSL_strcasecmp(command.name.c_str(), "Groups") == 0
           || OPENSSL_strcasecmp(command.name.c_str(), "Curves") == 0;
}

// The groups of serverFirstGroups this OpenSSL knows (a build or a provider may lack some), in order.
std::string availableGroups(SSL_CTX *scratch)
{
    std::string list;
    for (const char *group : serverFirstGroups) {
        if (SSL_CTX_set1_groups_list(scratch, group) != 1)
            continue;
        if (!list.empty())
            list += ':';
        list += group;
    }
    return list;
}

// A value as the configuration's syntax reads it back to the byte: quoted, so that "$", "#" and
// spaces stay what they are.
std::string quoted(const std::string &value)
{
    std::string text = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + '"';
}

std::string configText(const TlsSettings &settings)
{
    std::string text = "openssl_conf = korvat_init\n[korvat_init]\nssl_conf = korvat_tls\n[korvat_tls]\n";
    for (size_t i = 0; i < settings.size(); ++i)
        text += settings[i].name + " = korvat_tls_" + std::to_string(i) + "\n";
    for (size_t i = 0; i < settings.size(); ++i) {
        text += "[korvat_tls_" + std::to_string(i) + "]\n";
        for (const Command &command : settings[i].commands)
            text += command.name + " = " + quoted(command.value) + "\n";
    }
    return text;
}

void install()
{
    const std::unique_ptr<SSL_CTX, FreeContext> scratch(SSL_CTX_new(TLS_client_method()));
    if (!scratch)
        return;
    std::optional<TlsSettings> settings = systemSettings(scratch.get());
    if (!settings)
        return;
    auto target = std::find_if(settings->begin(), settings->end(),
                               [](const CommandSet &set) { return set.name == systemDefault; });
    if (target == settings->end())
        target = settings->insert(settings->end(), {systemDefault, {}});
    // A system that chose its groups keeps its choice.
    if (std::any_of(target->commands.begin(), target->commands.end(), namesGroups))
        return;
    const std::string groups = availableGroups(scratch.get());
    if (groups.rfind("P-256", 0) != 0)
        return;
    target->commands.push_back({"Groups", groups});

    const std::string text = configText(*settings);
    const std::unique_ptr<BIO, FreeBio> source(BIO_new_mem_buf(text.data(), int(text.size())));
    const ConfHandle conf(NCONF_new(nullptr));
    if (!source || !conf || NCONF_load_bio(conf.get(), source.get(), nullptr) <= 0)
        return;
    // Handed over only if it reads back as exactly what was meant: no set, command or value lost.
    if (tlsSettings(conf.get()) != settings)
        return;
    CONF_modules_load(conf.get(), nullptr, CONF_MFLAGS_NO_DSO);
}

} // namespace

void preferServerKeyShare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL reads its configuration file once, here or in libpq's first connection, whichever
        // comes first; what is installed below must come after it, or the file would replace it.
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        // libpq reads OpenSSL's error queue after its calls: nothing of this may stay in it.
        ERR_set_mark();
        install();
        ERR_pop_to_mark();
    });
}

} // namespace korvat::pg
