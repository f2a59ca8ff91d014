/*
 * Drives the helper script that starts, stops and breaks private database servers, and builds test
 * doubles around them. Every server operation goes through sandboxScript. On Windows it hands the
 * script to bash as a Linux program and reads the outcome from a status file; elsewhere it waits
 * on a QProcess. PrivateServer sets the sandbox environment variable before the process's first
 * sandbox lookup, and the fault-table fixture keeps one such server for the whole process.
 * LoopbackListener owns a listening socket and one accept thread, and its subclasses only decide
 * whether a client is kept silently or refused and closed.
 */
#include "reliability_world.h"

#include "support/casename.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#ifdef Q_OS_WIN
#include <winsock2.h>
#include <qt_windows.h>
#include <string>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <exception>
#include <gtest/gtest.h>

namespace reliability {

#ifdef Q_OS_WIN
namespace {

// The Linux path of a file: Wine's own call, which only a Windows program under Wine has.
QString unixPath(const QString &path)
{
    using Convert = char *(__cdecl *)(const wchar_t *);
    // Looked up once per process; when kernel32 has no such export the pointer is null and every
    // path is returned unchanged.
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    // A path that starts with "/" is a Linux path already (the source folder's, built in).
    if (!convert || path.startsWith(QLatin1Char('/')))
        return path;
    // The call is given backslash separators, so "C:/tmp/x" is passed as "C:\tmp\x".
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char *converted = convert(native.c_str());
    if (!converted)
        return path;
    const QString result = QString::fromUtf8(converted);
    // The returned buffer belongs to the caller and is released on the process heap once it has
    // been copied into a QString.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Starts bash -c SCRIPT with ARGS ($0, $1, ...) as a Linux program, its output in log. Wine starts a
// Linux program from a Windows one but cannot wait for it or learn its exit code: the shell leaves its
// exit code in status once it is done.
bool startLinuxShell(const QString &script, const QStringList &arguments, const QString &log, const QString &status)
{
    // The exit code is written to "status.new" and renamed to "status" only afterwards, so a
    // waiter that sees the file always reads a complete number.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("export PATH=/usr/sbin:/usr/bin:/sbin:/bin; ( %1 ) >'%2' 2>&1; echo $? >'%3.new';"
                                    " mv '%3.new' '%3'")
                         .arg(script, unixPath(log), unixPath(status))};
    // Options and bare words such as "start" pass as they are; anything holding a slash is taken
    // as a path and converted, so a Windows temporary folder reaches the script as a Linux path.
    for (const QString &a : arguments)
        args << (a.startsWith(QLatin1Char('-')) || !a.contains(QLatin1Char('/')) ? a : unixPath(a));
    // Detached, so no exit code is seen here; the result only tells whether bash could be
    // launched.
    return QProcess::startDetached(QStringLiteral("/bin/bash"), args);
}

// Waits for the status file of startLinuxShell; true when the shell ended with 0.
bool waitForLinuxShell(const QString &status, int ms)
{
    // Polls every 50 ms; if the deadline passes before the file appears, the open below fails and
    // the result is false.
    const QDeadlineTimer deadline(ms);
    while (!QFile::exists(status) && !deadline.hasExpired())
        QThread::msleep(50);
    QFile file(status);
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "0";
}

bool sandboxScriptFromWindows(const QStringList &arguments, QString *output)
{
    // Log and status live in a fresh temporary folder, so one run's status file never answers
    // another run's wait.
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status")), log = dir.filePath(QStringLiteral("log"));
    // The script "\"$0\" \"$@\"" runs its first argument, the pg-sandbox path, with the rest as
    // that program's arguments; the wait is skipped when launching failed.
    bool ok = startLinuxShell(QStringLiteral("\"$0\" \"$@\""),
                              QStringList{QStringLiteral(KORVAT_SOURCE_DIR "/scripts/pg-sandbox")} + arguments, log,
                              status)
              && waitForLinuxShell(status, 60'000);
    // The log is read even after a failure or a timeout, so the caller sees whatever the script
    // wrote.
    QFile logFile(log);
    if (output && logFile.open(QIODevice::ReadOnly))
        *output = QString::fromLocal8Bit(logFile.readAll());
    return ok;
}

} // namespace
#endif

bool sandboxScript(const QStringList &arguments, QString *output)
{
#ifdef Q_OS_WIN
    return sandboxScriptFromWindows(arguments, output);
#endif
    // Standard error is merged into standard output, so the returned text holds both in the order
    // they were written.
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(KORVAT_SOURCE_DIR "/scripts/pg-sandbox"), arguments);
    // After a minute the script is killed and the call counts as failed.
    const bool finished = script.waitForFinished(60'000);
    if (!finished)
        script.kill();
    if (output)
        *output = QString::fromLocal8Bit(script.readAll());
    // Success needs all three: finished in time, not crashed, and exit code 0.
    return finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

PrivateServer::PrivateServer()
{
    QString output;
    // A temporary folder that could not be made counts as a failed start.
    if (!m_dir.isValid() || !sandboxScript({QStringLiteral("start"), m_dir.path()}, &output)) {
        m_failure = QStringLiteral("the private sandbox did not start: ") + output;
        return;
    }
    // Read once, at the first use of the sandbox in this process.
    qputenv("KORVAT_SANDBOX_TLS", QFile::encodeName(m_dir.path()));
    try {
        // The lookup reports this server's folder only when no sandbox was set up earlier in the
        // process; any other folder leaves m_ready false.
        m_ready = korvat::test::sandbox(true).dir == m_dir.path();
    } catch (const std::exception &e) {
        m_failure = QString::fromUtf8(e.what());
    }
    // An exception's own text is kept in preference to the generic message below.
    if (!m_ready && m_failure.isEmpty())
        m_failure = QStringLiteral("this process already uses the shared sandbox; run the test on its own");
}

PrivateServer::~PrivateServer()
{
    sandboxScript({QStringLiteral("stop"), m_dir.path()});
}

void PrivateServer::halt()
{
    QString output;
    // ADD_FAILURE records a non-fatal failure, so the test goes on with the server in whatever
    // state the script left it.
    if (!sandboxScript({QStringLiteral("halt"), m_dir.path()}, &output))
        ADD_FAILURE() << "halt: " << output.toStdString();
}

void PrivateServer::resume()
{
    QString output;
    if (!sandboxScript({QStringLiteral("resume"), m_dir.path()}, &output))
        ADD_FAILURE() << "resume: " << output.toStdString();
}

namespace {
// The fault tables' one server, made by the first row that runs and shared by every later row and
// table.
PrivateServer *s_tableServer = nullptr;
}

void FaultTable::runRow()
{
    if (!s_tableServer) {
        // A server that fails to start is still kept, so each later row fails on the assertion
        // below without trying again.
        s_tableServer = new PrivateServer;
        // Stopped while the application still runs, as its scripts need it.
        qAddPostRoutine([] {
            delete s_tableServer;
            s_tableServer = nullptr;
        });
    }
    // ASSERT returns from runRow, so the row's body never runs on a server that is not ready.
    ASSERT_TRUE(s_tableServer->ready()) << s_tableServer->failure().toStdString();
    const Fault &f = GetParam();
    SCOPED_TRACE(std::string(f.fault) + " -> " + f.expected);
    f.run(*s_tableServer);
}

std::string faultCaseName(const ::testing::TestParamInfo<Fault> &info)
{
    // The index keeps names unique when two rows' faults give the same case name, e.g. "x_0" and
    // "x_1".
    return korvat::test::caseName(info.param.fault) + "_" + std::to_string(info.index);
}

DeclarationAtHand::DeclarationAtHand(korvat::test::TestDatabase &db, TdmCon &dmCon) : window(dmCon, nullptr)
{
    // The one authorisation the window offers, selected by index 0 once the window shows.
    db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) "
            "values ('RO0012345DI01', 'destinatar inregistrat')");
    // Both lambdas capture this, so they refer to this object's folder and counter.
    window.machineFolder = [this] { return folder.path(); };
    // Each dialog is answered with its own proposed name and counted; none is cancelled.
    window.SaveDialog1->answer = [this](const korvat::forms::SaveDialog &dialog) {
        ++dialogs;
        return std::optional<QString>(dialog.fileName());
    };
    window.show();
    window.cxComboBoxCodEuAcciza->setCurrentIndex(0);
}

void DeclarationAtHand::generate()
{
    // The click only starts the generation; waiting on declarationCheck blocks until the written
    // file has been checked.
    QTest::mouseClick(window.ButtonGenerareXmlDecl47, Qt::LeftButton);
    window.declarationCheck->wait();
}

void PrivateServer::crash()
{
    QString output;
    if (!sandboxScript({QStringLiteral("crash"), m_dir.path()}, &output))
        ADD_FAILURE() << "crash: " << output.toStdString();
}

void PrivateServer::drain()
{
    QString output;
    if (!sandboxScript({QStringLiteral("drain"), m_dir.path()}, &output))
        ADD_FAILURE() << "drain: " << output.toStdString();
}

void PrivateServer::admin(const QStringList &statements)
{
    // Each statement becomes its own -c option: {"a", "b"} gives admin DIR postgres -c a -c b.
    QStringList arguments{QStringLiteral("admin"), m_dir.path(), QStringLiteral("postgres")};
    for (const QString &statement : statements)
        arguments << QStringLiteral("-c") << statement;
    QString output;
    if (!sandboxScript(arguments, &output))
        ADD_FAILURE() << "admin: " << output.toStdString();
}

BackgroundShell::BackgroundShell(const QString &script, const QStringList &arguments)
{
#ifdef Q_OS_WIN
    // Log and status go to the object's own temporary folder, where waitForFinished later looks.
    m_started = startLinuxShell(script, arguments, m_dir.filePath(QStringLiteral("log")),
                                m_dir.filePath(QStringLiteral("status")));
#else
    // bash is found on PATH; the arguments follow the script as $0, $1, and so on.
    m_process.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script} + arguments);
    m_started = m_process.waitForStarted();
#endif
}

BackgroundShell::~BackgroundShell() = default;

bool BackgroundShell::waitForFinished(int ms)
{
#ifdef Q_OS_WIN
    // The wait's result is dropped: on Windows the call reports only that the shell ended,
    // whatever its exit code.
    waitForLinuxShell(m_dir.filePath(QStringLiteral("status")), ms);
    return QFile::exists(m_dir.filePath(QStringLiteral("status")));
#else
    // False when the process is still running after ms milliseconds, or never started.
    return m_process.waitForFinished(ms);
#endif
}

void reconnectAfterRestart(korvat::test::TestDatabase &db)
{
    try {
        // A failing statement is the expected outcome after a restart; any other failure is
        // swallowed as well.
        db.scalar(QStringLiteral("select 1"));
    } catch (const std::exception &) {
        // The dead connection noticed; the next statement connects anew.
    }
}

namespace {
#ifdef Q_OS_WIN
using socklen_t = int;
// Runs WSAStartup during static initialisation, before any listener creates a socket.
const int winsock = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}();
// The poll calls below then use WSAPoll, which takes the same pollfd structure.
#define poll WSAPoll
void closeSocket(SOCKET socket)
{
    closesocket(socket);
}
#else
void closeSocket(int socket)
{
    ::close(socket);
}
#endif
} // namespace

LoopbackListener::LoopbackListener(std::function<bool(Socket)> serve)
{
    // Port 0 below lets the system choose a free port; getsockname then reads back the one chosen.
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any failure leaves m_port at 0 and starts no thread.
    if (m_socket == Socket(-1) || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_socket, 16) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ADD_FAILURE() << "no listener on 127.0.0.1";
        return;
    }
    m_port = ntohs(address.sin_port);
    // Every client is served on this one thread, so a serve that blocks delays the next accept;
    // m_kept is touched only here until the destructor joins the thread.
    m_thread = std::thread([this, serve = std::move(serve)] {
        const QDeadlineTimer lifetime(120'000);
        while (!m_stop && !lifetime.hasExpired()) {
            // The 50 ms timeout bounds how long a change to m_stop or the end of the two-minute
            // lifetime goes unseen.
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const auto client = ::accept(m_socket, nullptr, nullptr);
            if (client == Socket(-1))
                continue;
            if (serve(client))
                m_kept.push_back(client);
            else
                closeSocket(client);
        }
    });
}

LoopbackListener::~LoopbackListener()
{
    // The thread sees the flag within one poll timeout unless serve is busy, and it is joined
    // before the sockets it may still use are closed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Kept clients are closed only now, so a silent peer holds its connection for the listener's
    // whole life.
    for (const Socket client : m_kept)
        closeSocket(client);
    if (m_socket != Socket(-1))
        closeSocket(m_socket);
}

// Each client is kept and never written to, so it waits for an answer that never comes.
SilentListener::SilentListener() : LoopbackListener([](Socket) { return true; }) {}

namespace {

using RawSocket = decltype(pollfd::fd);

// Reads exactly n bytes, waiting at most a few seconds for them.
bool readExactly(RawSocket socket, char *into, int n)
{
    // Each poll may wait five seconds, so a peer that trickles bytes can take longer in total; a
    // timeout, a close or an error all give false.
    for (int got = 0; got < n;) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        const auto r = ::recv(socket, into + got, n - got, 0);
        if (r <= 0)
            return false;
        got += int(r);
    }
    return true;
}

// Network byte order: bytes 00 00 00 08 give 8.
quint32 bigEndian(const char *bytes)
{
    return quint32(uchar(bytes[0])) << 24 | quint32(uchar(bytes[1])) << 16 | quint32(uchar(bytes[2])) << 8
           | quint32(uchar(bytes[3]));
}

// One pooler's refusal of the client's startup packet.
void refuseStartup(LoopbackListener::Socket client)
{
    const RawSocket fd = RawSocket(client);
    char head[8];
    if (!readExactly(fd, head, 8))
        return;
    // A request for TLS (length 8, code 80877103) is declined; the startup packet follows.
    if (bigEndian(head) == 8 && bigEndian(head + 4) == 80877103) {
        ::send(client, "N", 1, 0);
        if (!readExactly(fd, head, 8))
            return;
    }
    // The length counts its own 4 bytes and the 4-byte protocol version already read into head, so
    // a length of 41 leaves 33 bytes to read.
    const quint32 length = bigEndian(head);
    // A length out of range ends the exchange without reading further, so a garbled packet cannot
    // demand a large buffer.
    if (length < 8 || length > 10000)
        return;
    QByteArray rest(int(length - 8), '\0');
    if (!readExactly(fd, rest.data(), rest.size()))
        return;
    QString refused;
    // Pairs of key and value: every second entry is a value.
    const QList<QByteArray> parts = rest.split('\0');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty() && parts[i] != "user" && parts[i] != "database") {
            refused = QString::fromLatin1(parts[i]);
            break;
        }
    }
    // Each field is a type letter and a text ending in a zero byte; one more zero byte ends the
    // list.
    QByteArray fields;
    for (const QByteArray &field : {QByteArray("SFATAL"), QByteArray("VFATAL"), QByteArray("C08P01"),
                                    "Munsupported startup parameter: " + refused.toLatin1()})
        fields += field + '\0';
    fields += '\0';
    QByteArray message("E");
    // The length counts its own 4 bytes but not the type byte: for application_name the fields
    // take 71 bytes, so 75 is sent.
    const quint32 size = quint32(fields.size() + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        message += char((size >> shift) & 0xFF);
    ::send(client, (message + fields).constData(), int(message.size() + fields.size()), 0);
}

} // namespace

RefusingPooler::RefusingPooler()
    : LoopbackListener([](Socket client) {
          // Returning false makes the listener close the connection right after the refusal.
          refuseStartup(client);
          return false;
      })
{
}

namespace {
QtMessageHandler previousHandler = nullptr;
}

LogCapture::LogCapture()
{
    // Lines from an earlier capture are dropped. The handler must be a plain function pointer,
    // which is why the lines live in a static reached through lines().
    lines().clear();
    // The handler keeps messages of every type and passes none on, so the previous handler sees
    // nothing while the capture lives.
    previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        lines() << message;
    });
}

LogCapture::~LogCapture()
{
    // Restores the handler saved at construction; the captured lines stay readable afterwards.
    qInstallMessageHandler(previousHandler);
}

QStringList &LogCapture::lines()
{
    static QStringList captured;
    return captured;
}

QString tableContent(korvat::test::TestDatabase &db, const QString &table)
{
    // Rows are sorted by their text, so the digest does not depend on physical order; for two rows
    // the result is "2:" followed by the hash.
    return db.scalar(QStringLiteral("select count(*) || ':' || coalesce(md5(string_agg(t::text, '|' order by t::text)), '') "
                                    "from %1 t")
                         .arg(table));
}

} // namespace reliability
