// The server book over libpq: connection rules, the layout, and the record-level operations.
#include "serverdatabase.h"

#include "databaseerror.h"
#include "schema.h"

#include <libpq-fe.h>

#include <QHash>
#include <QSet>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

#include <poll.h>

namespace velkora::database {

namespace {

// Wraps a name in double quotes and doubles any quote inside it, so the server keeps its letter
// case and reads it as one name: Sira becomes "Sira", and a"b becomes "a""b".
QString quoted(QStringView name)
{
    return u'"' + name.toString().replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// What libpq said, without its trailing line break.
QString libpqMessage(const pg_conn *conn)
{
    // simplified() trims the message and turns each run of white space into one space, so a libpq
    // message spread over several lines reads as a single line.
    return QString::fromUtf8(PQerrorMessage(conn)).simplified();
}

// Decides whether one host entry may be reached without TLS. An empty entry (libpq's default) and
// an entry that begins with '/' or '@' are taken as socket names and count as local.
bool isLocalHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@'))
        return true; // the default or a named Unix socket
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Loopback addresses: 127.0.0.0/8 and ::1.
    static const QRegularExpression loopback4(QStringLiteral("^127(\\.\\d{1,3}){3}$"));
    return loopback4.match(host).hasMatch() || host == u"::1" || host == u"[::1]";
}

// The message a person can act on when the connection cannot be made.
QString connectMessage(const QString &said, const QString &database, bool passwordRefused)
{
    // The tests run in order and the first match wins, so a message that names both a password and
    // SSL gets the password text. The passwordRefused flag catches a refusal even when the
    // server's words are not in English and match none of these phrases.
    if (passwordRefused || said.contains(QLatin1String("password authentication failed")) || said.contains(QLatin1String("no password supplied")))
        return QStringLiteral("Sunucu parolayı kabul etmedi. Parolayı denetleyin (ya da ~/.pgpass dosyasını). (%1)").arg(said);
    if (said.contains(QLatin1String("does not exist")) && said.contains(QLatin1String("database")))
        return QStringLiteral("Sunucuda \"%1\" adlı veritabanı yok. (%2)").arg(database, said);
    if (said.contains(QLatin1String("SSL")) || said.contains(QLatin1String("TLS")))
        return QStringLiteral("Sunucuyla şifreli (TLS) bağlantı kurulamadı. (%1)").arg(said);
    return QStringLiteral("Sunucuya bağlanılamadı: sunucu çalışmıyor ya da adresi yanlış. (%1)").arg(said);
}

// %1 takes libpq's own message. exec uses this text when a write or a transaction fails on a lost
// connection, and uses the reading text otherwise.
const QString LostMessage = QStringLiteral("Sunucuyla bağlantı kesildi; yapılan iş kaydedilmedi. Bağlantı geri gelince yeniden deneyin. (%1)");
// A read that fails changes nothing: it says so, not that work was lost.
const QString LostReadingMessage = QStringLiteral("Sunucuyla bağlantı kesildi; kitaptan okunamadı. Bağlantı geri gelince yeniden deneyin. (%1)");

// Builds the program's picture of a book table to match CreateLayout. "master" gets the read-only
// key Sira and the title Baslik. Any other name gets the detail layout. The row version column is
// not listed among the columns; hasRowVersion marks that it exists.
TableInfo bookTable(const char *name)
{
    TableInfo t;
    t.name = QString::fromLatin1(name);
    t.hasRowVersion = true;
    const auto column = [](const char *n, ColumnType type, int size, bool readOnly) {
        ColumnInfo c;
        c.name = QString::fromLatin1(n);
        c.type = type;
        c.size = size;
        c.readOnly = readOnly;
        return c;
    };
    // The comparison is exact, letter case included. A caller that spells the name differently
    // falls through to the detail layout.
    if (t.name == u"master") {
        t.keyColumn = QStringLiteral("Sira");
        t.columns = {column("Sira", ColumnType::Integer, 0, true), column("Baslik", ColumnType::Text, schema::TitleLength, false)};
    } else {
        t.keyColumn = QStringLiteral("Kimlik");
        t.columns = {column("Kimlik", ColumnType::Integer, 0, true), column("Sira", ColumnType::Integer, 0, false),
                     column("Altkonu", ColumnType::Text, schema::TitleLength, false), column("Aciklama", ColumnType::LongText, 0, false)};
    }
    // This is the index of the key in columns. It is 0 because the key is the first column in both
    // layouts.
    t.keyField = 0;
    return t;
}

// The book's two tables on the server, their columns quoted so they keep the letter case the
// program names them with.
const char *const CreateLayout[] = {
    "CREATE TABLE master (\"Sira\" BIGSERIAL PRIMARY KEY, \"Baslik\" VARCHAR(255), \"Surum\" BIGINT NOT NULL DEFAULT 1)",
    "CREATE TABLE detail (\"Kimlik\" BIGSERIAL PRIMARY KEY,"
    " \"Sira\" BIGINT NOT NULL REFERENCES master(\"Sira\") ON DELETE CASCADE,"
    " \"Altkonu\" VARCHAR(255), \"Aciklama\" TEXT, \"Surum\" BIGINT NOT NULL DEFAULT 1)",
    "CREATE INDEX detail_sira ON detail(\"Sira\")",
};

// Every program that has the book open hears of each saved change (LISTEN velkora_kitap): a
// subtopic moved to another topic is told to both.
const char *const CreateNotices[] = {
    "CREATE OR REPLACE FUNCTION velkora_notify_master() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP = 'DELETE' THEN PERFORM pg_notify('velkora_kitap', 'master D ' || OLD.\"Sira\" || ' ' || OLD.\"Sira\");"
    " ELSE PERFORM pg_notify('velkora_kitap', 'master ' || left(TG_OP, 1) || ' ' || NEW.\"Sira\" || ' ' || NEW.\"Sira\"); END IF;"
    " RETURN NULL; END $$",
    "CREATE OR REPLACE FUNCTION velkora_notify_detail() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP <> 'INSERT' THEN PERFORM pg_notify('velkora_kitap', 'detail ' || left(TG_OP, 1) || ' ' || OLD.\"Kimlik\" || ' ' || OLD.\"Sira\"); END IF;"
    " IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.\"Sira\" <> OLD.\"Sira\") THEN"
    " PERFORM pg_notify('velkora_kitap', 'detail ' || left(TG_OP, 1) || ' ' || NEW.\"Kimlik\" || ' ' || NEW.\"Sira\"); END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER velkora_master_notice AFTER INSERT OR UPDATE OR DELETE ON master FOR EACH ROW EXECUTE PROCEDURE velkora_notify_master()",
    "CREATE TRIGGER velkora_detail_notice AFTER INSERT OR UPDATE OR DELETE ON detail FOR EACH ROW EXECUTE PROCEDURE velkora_notify_detail()",
};

// table.column type as information_schema gives them, in table order.
const QStringList ExpectedColumns = {
    QStringLiteral("detail.Kimlik bigint"), QStringLiteral("detail.Sira bigint"), QStringLiteral("detail.Altkonu character varying(255)"),
    QStringLiteral("detail.Aciklama text"), QStringLiteral("detail.Surum bigint"), QStringLiteral("master.Sira bigint"),
    QStringLiteral("master.Baslik character varying(255)"), QStringLiteral("master.Surum bigint"),
};

} // namespace

// Owns one PGresult and frees it with PQclear when destroyed. The declared move constructor means
// there is no copy constructor, so exactly one Result frees each result. Move assignment swaps the
// two pointers, so the old result is freed when the moved-from object dies.
class ServerDatabase::Result
{
public:
    explicit Result(PGresult *r) : m_r(r) {}
    Result(Result &&o) noexcept : m_r(std::exchange(o.m_r, nullptr)) {}
    Result &operator=(Result &&o) noexcept
    {
        std::swap(m_r, o.m_r);
        return *this;
    }
    ~Result() { PQclear(m_r); }
    int rows() const { return PQntuples(m_r); }
    bool isNull(int row, int column) const { return PQgetisnull(m_r, row, column) != 0; }
    QString text(int row, int column) const { return QString::fromUtf8(PQgetvalue(m_r, row, column), PQgetlength(m_r, row, column)); }
    // Parses the text form, since exec asks for text results. A null field reads as an empty
    // string and so gives 0, as does any text that is not a number.
    qint64 integer(int row, int column) const { return QByteArray(PQgetvalue(m_r, row, column)).toLongLong(); }
    QVariant value(int row, int column, ColumnType type) const
    {
        if (isNull(row, column))
            return QVariant();
        return type == ColumnType::Integer ? QVariant(integer(row, column)) : QVariant(text(row, column));
    }
    // PQcmdTuples gives the row count as text for INSERT, UPDATE and DELETE, and an empty string
    // for other commands, which reads as 0.
    int affected() const { return QByteArray(PQcmdTuples(m_r)).toInt(); }
    ExecStatusType status() const { return PQresultStatus(m_r); }

private:
    PGresult *m_r;
};

// Takes ownership of an open connection. It keeps the connection string and the password that
// worked, for later use by the object.
ServerDatabase::ServerDatabase(pg_conn *conn, QString connectionInfo, QString password)
    : m_conn(conn), m_connectionInfo(std::move(connectionInfo)), m_password(std::move(password))
{
}

// Closes the connection and frees libpq's connection object, including any reset still under way.
ServerDatabase::~ServerDatabase()
{
    PQfinish(m_conn);
}

namespace {

// Guards the prompt and the two tables below. These are shared by every open call in the process,
// whatever thread it runs on.
QMutex passwordsMutex;
ServerDatabase::PasswordPrompt passwordPrompt;
QHash<QString, QString> typedPasswords; // connection string -> the password typed for it this run
QSet<QString> declinedPasswords;        // connection strings whose password question was cancelled

// The server asked for a password, one was sent (typed, given or from ~/.pgpass), and the
// connection failed: the password was refused.
bool passwordRefused(pg_conn *conn)
{
    // The result comes from libpq's own state, not from the server's wording: the connection
    // failed, a password was sent, and libpq does not report that one was missing. In that case
    // the password that was sent was refused.
    return PQstatus(conn) == CONNECTION_BAD && PQconnectionUsedPassword(conn) != 0 && PQconnectionNeedsPassword(conn) == 0;
}

} // namespace

// open copies the prompt under the lock before using it, so a new prompt only affects opens that
// start after this call.
void ServerDatabase::setPasswordPrompt(PasswordPrompt prompt)
{
    const QMutexLocker lock(&passwordsMutex);
    passwordPrompt = std::move(prompt);
}

// After this, the next open of each connection string asks for its password again, even one whose
// question was cancelled before.
void ServerDatabase::forgetPasswords()
{
    const QMutexLocker lock(&passwordsMutex);
    typedPasswords.clear();
    declinedPasswords.clear();
}

// Rebuilds a connection string without its password, in libpq's option order rather than the
// input's. The input comes back unchanged when it has no password or cannot be parsed. For
// example, "host=h password=x dbname=d" becomes host='h' dbname='d'.
QString ServerDatabase::withoutPassword(const QString &connectionInfo, bool *hadOne)
{
    *hadOne = false;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), nullptr);
    if (!options)
        return connectionInfo;
    QStringList pairs;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "password") == 0) {
            *hadOne = true;
            continue;
        }
        // key='value' with the value's quotes and backslashes escaped, as libpq reads it.
        QString value = QString::fromUtf8(o->val);
        // Backslashes are doubled before quotes are escaped, or the backslash put in front of each
        // quote would be doubled as well. For example, it's becomes it\'s.
        value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        pairs << QStringLiteral("%1='%2'").arg(QString::fromLatin1(o->keyword), value);
    }
    PQconninfoFree(options);
    // The rebuilt form is used only when a password was removed; otherwise the caller's own text
    // is kept.
    return *hadOne ? pairs.join(u' ') : connectionInfo;
}

// Parses the string, picks a password, and forces TLS for any remote host. It connects, asks for a
// password up to three times when the server wants one, and turns a failure into a message a
// person can act on. On success it remembers a typed password, quiets server notices, and checks
// or creates the book's layout.
std::unique_ptr<ServerDatabase> ServerDatabase::open(const QString &connectionInfo, const QString &givenPassword)
{
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), &parseError);
    // The parse error is freed with PQfreemem before the throw. PQfreemem does nothing when given
    // a null pointer.
    if (!options) {
        const QString why = parseError ? QString::fromUtf8(parseError).trimmed() : QString();
        PQfreemem(parseError);
        throw DatabaseError(QStringLiteral("Sunucu bağlantı tanımı okunamadı: %1").arg(why));
    }
    // The password order is: the caller's password first, then one typed earlier in this run for
    // exactly the same connection string.
    QString password = givenPassword;
    PasswordPrompt prompt;
    bool declined = false;
    {
        const QMutexLocker lock(&passwordsMutex);
        if (password.isEmpty())
            password = typedPasswords.value(connectionInfo);
        // Cancelled once: the person is not asked again in this run (each list of the window
        // opens the book on its own and would ask anew).
        declined = declinedPasswords.contains(connectionInfo);
        // The prompt is copied out so it can run without holding the lock, since it may wait on
        // the person for as long as they take.
        if (!declined)
            prompt = passwordPrompt;
    }
    // These lists hold every option that libpq parsed with a value. The named strings are kept for
    // the TLS check and for the label shown in the prompt.
    QList<QByteArray> keys, values;
    QString hosts, hostaddrs, sslmode, database, user, port;
    bool ownPassword = false; // the connection string carries one
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray key(o->keyword);
        if (key == "host")
            hosts = QString::fromUtf8(o->val);
        else if (key == "hostaddr")
            hostaddrs = QString::fromUtf8(o->val);
        else if (key == "sslmode")
            sslmode = QString::fromUtf8(o->val);
        else if (key == "dbname")
            database = QString::fromUtf8(o->val);
        else if (key == "user")
            user = QString::fromUtf8(o->val);
        else if (key == "port")
            port = QString::fromUtf8(o->val);
        // A password written in the connection string is left out when another password is at
        // hand, so that connect adds the chosen one exactly once.
        if (key == "password") {
            ownPassword = true;
            if (!password.isEmpty())
                continue;
        }
        keys << key;
        values << QByteArray(o->val);
    }
    PQconninfoFree(options);
    // A book's text goes over the network only encrypted.
    bool local = true;
    // Every entry must be local for the connection to count as local. "host=,remote" needs TLS
    // because of its second entry. An empty host list is split into one empty entry, which counts
    // as local.
    for (const QString &h : hosts.split(u',', Qt::KeepEmptyParts))
        local = local && isLocalHost(h.trimmed());
    for (const QString &a : hostaddrs.split(u',', Qt::SkipEmptyParts))
        local = local && isLocalHost(a.trimmed());
    // For a remote host: with no sslmode, require is added. The modes disable, allow and prefer
    // are refused. Any other mode, such as require, verify-ca or verify-full, is passed on as
    // written.
    if (!local) {
        if (sslmode.isEmpty()) {
            keys << "sslmode";
            values << "require";
        } else if (sslmode == u"disable" || sslmode == u"allow" || sslmode == u"prefer") {
            throw DatabaseError(QStringLiteral("Başka bir makinedeki sunucuya yalnız şifreli (TLS) bağlanılır: bağlantı tanımındaki "
                                               "sslmode=%1 yerine require, verify-ca ya da verify-full yazın.")
                                    .arg(sslmode));
        }
    }
    // A ten-second limit is used unless the connection string sets its own, so an unreachable host
    // does not hold up the open for long.
    if (!keys.contains("connect_timeout")) {
        keys << "connect_timeout";
        values << "10";
    }
    // Every text passed to or read from libpq goes through toUtf8 or fromUtf8, so the session's
    // encoding is set to UTF8 to match.
    keys << "client_encoding" << "application_name";
    values << "UTF8" << "Velkora";

    // Works on copies of the lists, so each try can add a different password. The pointers in kp
    // and vp point into k and v, which live until PQconnectdbParams returns. Both arrays end in a
    // null, and the last argument 0 keeps dbname from being read as a connection string.
    const auto connect = [&](const QString &withPassword) {
        QList<QByteArray> k = keys, v = values;
        if (!withPassword.isEmpty()) {
            k << "password";
            v << withPassword.toUtf8();
        }
        std::vector<const char *> kp, vp;
        for (qsizetype i = 0; i < k.size(); ++i) {
            kp.push_back(k[i].constData());
            vp.push_back(v[i].constData());
        }
        kp.push_back(nullptr);
        vp.push_back(nullptr);
        // libpq returns a null connection only when it cannot allocate one. Every other failure
        // comes back as a connection whose status is CONNECTION_BAD.
        pg_conn *conn = PQconnectdbParams(kp.data(), vp.data(), 0);
        if (!conn)
            throw DatabaseError(QStringLiteral("Sunucuya bağlanılamadı: bellek yetmedi."));
        return conn;
    };
    pg_conn *conn = connect(password);
    // The server wants a password nobody gave, or refused one typed earlier: the person is asked,
    // at most three times.
    QString problem;
    bool typed = false;
    // The loop runs only when a prompt is set and was not declined earlier, and it asks at most
    // three times. It stops as soon as the connection succeeds.
    for (int tries = 0; PQstatus(conn) != CONNECTION_OK && prompt && tries < 3; ++tries) {
        // Told by what libpq knows, not by the server's words, which come in the server's language.
        const bool wanted = PQconnectionNeedsPassword(conn) != 0;
        // A refusal leads to a new question only when the password came from neither the
        // connection string nor the caller. It may have been typed earlier or come from ~/.pgpass.
        // A password the caller or the string supplied falls through to the error below instead.
        const bool refused = passwordRefused(conn) && !ownPassword && givenPassword.isEmpty();
        if (!wanted && !refused)
            break;
        if (refused)
            problem = QStringLiteral("Sunucu bu parolayı kabul etmedi.");
        // The failed connection is freed before the question, so nothing is left half-open while
        // the person answers.
        PQfinish(conn);
        conn = nullptr;
        // Builds the label user@host:port/database. It shows localhost when no host was given and
        // drops the port part when the port is empty. For example: u@h:5433/d, or u@localhost/d.
        const QString where = QStringLiteral("%1@%2%3/%4")
                                  .arg(user, hosts.isEmpty() ? QStringLiteral("localhost") : hosts,
                                       port.isEmpty() ? QString() : u':' + port, database);
        const std::optional<QString> answer = prompt(where, problem);
        // Cancelling records the exact connection string, so later opens in this run skip the
        // question and fail with the same message.
        if (!answer) {
            {
                const QMutexLocker lock(&passwordsMutex);
                declinedPasswords.insert(connectionInfo);
            }
            throw DatabaseError(QStringLiteral("Sunucu parola istedi; parola girilmediği için kitap açılmadı."));
        }
        password = *answer;
        typed = true;
        conn = connect(password);
    }
    // noneGiven is checked before refused: when the server wanted a password and got none, nothing
    // was refused, and the message says so instead.
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString said = libpqMessage(conn);
        // Wanted and none sent: nobody refused anything.
        const bool noneGiven = PQconnectionNeedsPassword(conn) != 0;
        const bool refused = passwordRefused(conn);
        PQfinish(conn);
        if (noneGiven && declined) // asked before in this run, and cancelled
            throw DatabaseError(QStringLiteral("Sunucu parola istedi; parola girilmediği için kitap açılmadı."));
        if (noneGiven)
            throw DatabaseError(QStringLiteral("Sunucu parola istiyor, ama parola verilmedi (~/.pgpass dosyasında da yok). (%1)").arg(said));
        throw DatabaseError(connectMessage(said, database, refused));
    }
    // A typed password is remembered only once it has worked, so a refused one is never offered
    // again on its own.
    if (typed) {
        const QMutexLocker lock(&passwordsMutex);
        typedPasswords.insert(connectionInfo, password);
    }
    std::unique_ptr<ServerDatabase> db(new ServerDatabase(conn, connectionInfo, password));
    // Server notices below warning level are not sent. An example is the one DROP TRIGGER IF
    // EXISTS gives when the trigger is absent.
    db->exec(QStringLiteral("SET client_min_messages TO warning"));
    db->ensureLayout();
    return db;
}

// Returns at once when the connection is fine and no step-by-step reset is under way. Otherwise it
// drops that reset and does a blocking PQreset. A new session starts with the server's defaults,
// so the notice level and LISTEN are set again, and m_generation is raised once for each new
// session.
void ServerDatabase::reconnectIfLost(bool reading) const
{
    if (PQstatus(m_conn) == CONNECTION_OK && !m_resetting)
        return;
    m_resetting = false;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw DatabaseError((reading ? LostReadingMessage : LostMessage).arg(libpqMessage(m_conn)));
    ++m_generation;
    PQclear(PQexec(m_conn, "SET client_min_messages TO warning"));
    if (m_listening)
        PQclear(PQexec(m_conn, "LISTEN velkora_kitap"));
}

// m_listening is set only after LISTEN succeeds. Both ways of reconnecting repeat the LISTEN when
// it is set.
void ServerDatabase::listen()
{
    exec(QStringLiteral("LISTEN velkora_kitap"));
    m_listening = true;
}

int ServerDatabase::socket() const
{
    // The descriptor the caller can watch for arriving notices. It changes when the connection is
    // made again.
    return PQsocket(m_conn);
}

// A non-blocking reconnect, done as a sequence of calls. Each call takes at most one libpq step,
// and true is returned only on the call that finishes a new session. It never runs inside a
// transaction, because what the transaction held is gone with the old session.
bool ServerDatabase::reconnectWithoutWaiting()
{
    if (m_transactionDepth > 0)
        return false;
    if (!m_resetting) {
        // Tried again after a pause that grows while the server stays away (up to half a minute):
        // a host name is looked up while the program waits.
        if (PQstatus(m_conn) != CONNECTION_BAD || (m_retryClock.isValid() && m_retryClock.elapsed() < m_retryPauseMs))
            return false;
        // The clock restarts when each attempt starts, so both the pause between attempts and the
        // ten-second limit on an attempt are measured from that moment.
        m_retryClock.start();
        if (!PQresetStart(m_conn)) {
            // Each failure adds one second to the pause, up to 30 s. Three failures in a row
            // lengthen it by 3000 ms; success sets it back to 1000 ms.
            m_retryPauseMs = std::min(m_retryPauseMs + 1000, 30000);
            return false;
        }
        m_resetting = true;
        // Records what the socket must be ready for before the next PQresetPoll. The value is read
        // by poll below.
        m_resetWants = PGRES_POLLING_WRITING; // libpq's first step waits for the socket to be writable
    }
    // libpq moves on only when its socket is ready for what it waits for: asked earlier, a step
    // would block on a connection still being made.
    pollfd ready{PQsocket(m_conn), short(m_resetWants == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    // poll with a timeout of 0 only looks and never waits. A socket that is not ready counts as
    // still under way until ten seconds have passed since the start.
    if (ready.fd < 0 || ::poll(&ready, 1, 0) <= 0) {
        if (ready.fd >= 0 && m_retryClock.elapsed() < 10000)
            return false; // under way
        m_resetting = false; // a connection that takes longer is given up and tried again later
        m_retryPauseMs = std::min(m_retryPauseMs + 1000, 30000);
        return false;
    }
    // PQresetPoll takes one step and says what the socket must be ready for next, or that the
    // reset has finished or failed.
    m_resetWants = PQresetPoll(m_conn);
    switch (m_resetWants) {
    // The new session gets the same settings that reconnectIfLost gives a blocking reset, so the
    // two ways of reconnecting leave the same state.
    case PGRES_POLLING_OK:
        m_resetting = false;
        m_retryPauseMs = 1000;
        m_retryClock.invalidate();
        ++m_generation;
        PQclear(PQexec(m_conn, "SET client_min_messages TO warning"));
        if (m_listening)
            PQclear(PQexec(m_conn, "LISTEN velkora_kitap"));
        return true;
    case PGRES_POLLING_FAILED:
        m_resetting = false;
        m_retryPauseMs = std::min(m_retryPauseMs + 1000, 30000);
        return false;
    default:
        return false; // still under way
    }
}

// Returns the book changes that other sessions announced since the last call. When the connection
// is broken it first moves the reconnect on by one step, without waiting, and returns nothing
// until a new session is up.
QList<ServerDatabase::Change> ServerDatabase::takeChanges()
{
    QList<Change> changes;
    if (m_resetting || PQstatus(m_conn) == CONNECTION_BAD) {
        // Lost while the program only listened (the server restarted): made again step by step,
        // never making the program wait for an unreachable host.
        if (!reconnectWithoutWaiting())
            return changes;
    }
    // PQconsumeInput reads whatever has arrived without blocking. When it fails, the link is
    // broken and the next call starts the reconnect.
    if (PQstatus(m_conn) != CONNECTION_OK || !PQconsumeInput(m_conn))
        return changes; // the next look remakes the connection
    const int own = PQbackendPID(m_conn);
    while (PGnotify *notice = PQnotifies(m_conn)) {
        // "<table> <I|U|D> <key> <topic>", written by the book's triggers.
        const QList<QByteArray> parts = QByteArray(notice->extra).split(' ');
        // Notices raised by this connection's own backend are skipped, so only other sessions'
        // saves are returned. Each notice is freed before its fields are used; the copies in parts
        // stay valid.
        const bool others = notice->be_pid != own;
        PQfreemem(notice);
        if (!others || parts.size() != 4)
            continue;
        Change c;
        c.table = QString::fromLatin1(parts[0]);
        c.kind = parts[1] == "I" ? Change::Added : parts[1] == "D" ? Change::Deleted : Change::Changed;
        c.key = parts[2].toLongLong();
        c.topic = parts[3].toLongLong();
        changes << c;
    }
    return changes;
}

// Runs a statement with its parameters sent as text. A null or invalid QVariant becomes SQL NULL.
// A lost connection is made again before the statement only when no transaction is open.
ServerDatabase::Result ServerDatabase::exec(const QString &sql, const QVector<QVariant> &params) const
{
    // A lost connection is made again, but never inside a transaction: what it held is gone.
    const bool reading = m_transactionDepth == 0 && sql.startsWith(u"SELECT");
    if (m_transactionDepth == 0)
        reconnectIfLost(reading);
    QList<QByteArray> texts;
    std::vector<const char *> values;
    // Pointers are taken only after texts is complete, in the loop below, so each one points into
    // the final list and not into an element that moved while the list grew.
    for (const QVariant &p : params) {
        if (p.isNull() || !p.isValid()) {
            values.push_back(nullptr);
            texts << QByteArray();
        } else {
            texts << p.toString().toUtf8();
            values.push_back(nullptr);
        }
    }
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!(params[i].isNull() || !params[i].isValid()))
            values[size_t(i)] = texts[i].constData();
    const QByteArray statement = sql.toUtf8();
    // Null type pointers let the server infer each parameter's type. The final 0 asks for text
    // results, which Result reads with fromUtf8 and toLongLong.
    Result r(PQexecParams(m_conn, statement.constData(), int(params.size()), nullptr, values.data(), nullptr, nullptr, 0));
    // A failed SELECT outside a transaction, on a connection now found to be lost, is sent once
    // more on a new session. A write is not repeated, and a second failure of the read goes on to
    // the error below.
    if (r.status() != PGRES_COMMAND_OK && r.status() != PGRES_TUPLES_OK && PQstatus(m_conn) != CONNECTION_OK && m_transactionDepth == 0
        && statement.startsWith("SELECT")) {
        // A connection that went away while idle (the server restarted) is noticed only now; a
        // read is simply asked again on a new one. A write is not: whether it arrived is unknown.
        reconnectIfLost(true);
        r = Result(PQexecParams(m_conn, statement.constData(), int(params.size()), nullptr, values.data(), nullptr, nullptr, 0));
    }
    const ExecStatusType status = r.status();
    // On a lost connection the message says the server went away, with reading or writing wording.
    // Otherwise libpq's own message is passed on as it is.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw DatabaseError((reading ? LostReadingMessage : LostMessage).arg(libpqMessage(m_conn)));
        throw DatabaseError(libpqMessage(m_conn));
    }
    return r;
}

void ServerDatabase::ensureLayout()
{
    // Lists the columns of the two tables in the same order as ExpectedColumns, sorted by table
    // name (detail before master) and then by position. A bounded type such as varchar gains its
    // length, for example "master.Baslik character varying(255)".
    const Result found = exec(QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type ||"
                                             " COALESCE('(' || character_maximum_length || ')', '')"
                                             " FROM information_schema.columns WHERE table_schema = current_schema()"
                                             " AND table_name IN ('master', 'detail') ORDER BY table_name, ordinal_position"));
    QStringList columns;
    for (int i = 0; i < found.rows(); ++i)
        columns << found.text(i, 0);
    // No columns means no book yet. Tables, index and notice triggers are all made in one
    // transaction, so a failure leaves nothing half-made.
    if (columns.isEmpty()) {
        inTransaction([this] {
            for (const char *statement : CreateLayout)
                exec(QString::fromLatin1(statement));
            for (const char *statement : CreateNotices)
                exec(QString::fromLatin1(statement));
        });
    } else if (columns != ExpectedColumns) {
        // Any other set of columns, whether extra, missing, retyped or reordered, or only one of
        // the two tables, is refused rather than written into.
        throw DatabaseError(QStringLiteral("Sunucudaki \"master\" ve \"detail\" tabloları bir Velkora kitabının tabloları değil; "
                                           "kitap açılmadı (%1).")
                                .arg(describe()));
    } else if (!holdsNotices()) {
        // A book made before the notices: they are added once, by a writer allowed to (the tables'
        // owner). Anyone else, or a second program adding them at the same moment, opens the book
        // all the same; without the notices others' saves show only when the lists are read again.
        try {
            // The triggers are dropped and made again inside one transaction. A failure, such as a
            // missing right to do this, is ignored, and the book opens all the same.
            inTransaction([this] {
                exec(QStringLiteral("DROP TRIGGER IF EXISTS velkora_master_notice ON master"));
                exec(QStringLiteral("DROP TRIGGER IF EXISTS velkora_detail_notice ON detail"));
                for (const char *statement : CreateNotices)
                    exec(QString::fromLatin1(statement));
            });
        } catch (const DatabaseError &) {
        }
        // Reads the state again after the attempt, so m_notices reflects what the server really
        // holds now.
        m_notices = holdsNotices();
    }
    // The in-memory layouts are set only after the server's tables have been checked or created.
    m_tables = {bookTable("master"), bookTable("detail")};
}

bool ServerDatabase::holdsNotices() const
{
    // Counts both notice triggers by name on the two tables. Only when both are present does the
    // book count as having notices.
    return exec(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid IN ('master'::regclass, 'detail'::regclass)"
                               " AND tgname IN ('velkora_master_notice', 'velkora_detail_notice')"))
               .integer(0, 0) == 2;
}

QString ServerDatabase::describe() const
{
    // The address comes from the live connection, so it names the host and port actually reached.
    return QStringLiteral("%1:%2/%3").arg(QString::fromUtf8(PQhost(m_conn)), QString::fromUtf8(PQport(m_conn)), QString::fromUtf8(PQdb(m_conn)));
}

const TableInfo &ServerDatabase::table(QStringView name) const
{
    // Table names match without regard to letter case. An unknown name throws.
    for (const TableInfo &t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw DatabaseError(QStringLiteral("The Microsoft Jet database engine cannot find the input table or query '%1'. "
                                       "Make sure it exists and that its name is spelled correctly.")
                            .arg(name));
}

// Filters integer conditions and the narrowing in SQL, but compares text here with foldText, so
// Turkish letter case is handled the book's way. Long text columns are never read; they are marked
// deferred and left null. Rows arrive ordered by key, and are then stably sorted by collation when
// an order field is given.
ResultSet ServerDatabase::select(const SelectStatement &statement, const QHash<QString, QVariant> &params,
                                 const std::optional<Narrowing> &narrowing) const
{
    ResultSet result;
    result.table = table(statement.table);
    const TableInfo &t = result.table;
    // The key and the version always come first, so the k-th entry of shown is found at result
    // column k + 2.
    QStringList list{quoted(t.keyColumn), quoted(QString::fromLatin1(schema::RowVersionColumn))};
    QVector<int> shown; // the columns read, in the order of list after the first two
    result.deferred.resize(t.columns.size());
    for (int i = 0; i < t.columns.size(); ++i) {
        // Long text, such as a subtopic's body, is only marked here. Its value is read later, one
        // row at a time, through fetchLong.
        result.deferred[i] = t.columns[i].type == ColumnType::LongText;
        if (!result.deferred[i]) {
            list.append(quoted(t.columns[i].name));
            shown.append(i);
        }
    }
    // A field the table does not have is reported as a missing parameter.
    const auto columnOf = [&t](const QString &field) {
        const int index = t.columnIndex(field);
        if (index < 0)
            throw DatabaseError(QStringLiteral("No value given for one or more required parameters."));
        return index;
    };
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(list.join(u','), quoted(t.name));
    QStringList where;
    QVector<QVariant> bound;
    // Text is compared the book's way on this side: equality ignoring Turkish letter case, LIKE.
    int textColumn = -1;
    QString textValue;
    bool like = false;
    if (statement.condition != SelectStatement::Condition::None) {
        const int index = columnOf(statement.conditionField);
        const ColumnInfo &c = t.columns[index];
        if (statement.condition == SelectStatement::Condition::EqualsParameter) {
            QVariant value;
            bool found = false;
            // Parameter names match without regard to letter case. When several match, the last
            // one found wins.
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                if (it.key().compare(statement.parameterName, Qt::CaseInsensitive) == 0) {
                    value = it.value();
                    found = true;
                }
            if (!found)
                throw DatabaseError(QStringLiteral("No value given for one or more required parameters."));
            if (c.type == ColumnType::Integer) {
                // The value is converted to the column's type. A null value gives FALSE, since "=
                // NULL" holds for no row.
                const QVariant number = Database::converted(c, value);
                if (number.isNull()) {
                    where << QStringLiteral("FALSE"); // = NULL holds for no row
                } else {
                    bound << number;
                    where << QStringLiteral("%1 = $%2").arg(quoted(c.name)).arg(bound.size());
                }
            } else {
                // The text comparison is left to the loop below, so SQL is not asked to filter on
                // text. A null parameter still excludes every row, through FALSE.
                textColumn = index;
                textValue = value.toString();
                if (value.isNull())
                    where << QStringLiteral("FALSE");
            }
        } else {
            // A LIKE pattern is also matched after fetching, against folded text.
            textColumn = index;
            textValue = statement.likePattern;
            like = true;
        }
        // This check follows both branches, so a long text column is refused whether the condition
        // is equality or LIKE. Its value is never fetched, so it could not be compared anyway.
        if (c.type == ColumnType::LongText)
            throw DatabaseError(QStringLiteral("Data type mismatch in criteria expression."));
    }
    if (narrowing) {
        // The narrowing is always an SQL equality. Its placeholder number is the number of values
        // bound so far.
        bound << narrowing->value;
        where << QStringLiteral("%1 = $%2").arg(quoted(t.columns[columnOf(narrowing->column)].name)).arg(bound.size());
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Ordering by key gives the stable sort below a settled starting order, which the key
    // tie-break repeats.
    sql += QStringLiteral(" ORDER BY %1").arg(quoted(t.keyColumn));
    const Result r = exec(sql, bound);

    // Where the condition column lands in the result. For example, for detail's Altkonu, shown is
    // [0, 1, 2], so its index 2 becomes result column 4. -1 means there is no text test.
    const int textAt = textColumn < 0 ? -1 : int(shown.indexOf(textColumn)) + 2;
    const LikePattern pattern(foldText(textValue));
    const std::u32string folded = foldText(textValue);
    result.rows.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i) {
        if (textAt >= 2) {
            // A row whose text is NULL never matches, as SQL would have it.
            if (r.isNull(i, textAt))
                continue;
            const QString text = r.text(i, textAt);
            if (like ? !pattern.matches(foldText(text)) : foldText(text) != folded)
                continue;
        }
        Row row;
        row.key = r.integer(i, 0);
        row.version = r.integer(i, 1);
        row.values.resize(t.columns.size());
        // Deferred columns keep a null QVariant in the row.
        for (int k = 0; k < shown.size(); ++k)
            row.values[shown[k]] = r.value(i, k + 2, t.columns[shown[k]].type);
        result.rows.append(std::move(row));
    }
    if (!statement.orderByField.isEmpty()) {
        result.orderColumn = columnOf(statement.orderByField);
        result.descending = statement.descending;
        const int by = result.orderColumn;
        const bool integer = t.columns[by].type == ColumnType::Integer;
        // The book's order: ICU's Turkish collation ignoring case (nulls first), the key breaking ties.
        const auto less = [&](const Row &a, const Row &b) {
            const QVariant &x = a.values[by], &y = b.values[by];
            int c = 0;
            if (x.isNull() != y.isNull())
                c = x.isNull() ? -1 : 1;
            else if (!x.isNull())
                c = integer ? (x.toLongLong() < y.toLongLong() ? -1 : x.toLongLong() > y.toLongLong() ? 1 : 0)
                            : m_collator.compare(x.toString(), y.toString());
            if (statement.descending)
                c = -c;
            return c != 0 ? c < 0 : a.key < b.key;
        };
        // stable_sort keeps the key order from the query among rows that compare equal.
        std::stable_sort(result.rows.begin(), result.rows.end(), less);
    }
    return result;
}

// Reads one row's version and short columns, with the version at result column 0 and the k-th
// shown column at k + 1. A key that no longer exists gives nullopt.
std::optional<Row> ServerDatabase::fetchRow(const TableInfo &t, qint64 key) const
{
    QStringList list{quoted(QString::fromLatin1(schema::RowVersionColumn))};
    QVector<int> shown;
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].type != ColumnType::LongText) {
            list.append(quoted(t.columns[i].name));
            shown.append(i);
        }
    const Result r = exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1").arg(list.join(u','), quoted(t.name), quoted(t.keyColumn)), {key});
    if (r.rows() == 0)
        return std::nullopt;
    Row row;
    row.key = key;
    row.version = r.integer(0, 0);
    row.values.resize(t.columns.size());
    for (int k = 0; k < shown.size(); ++k)
        row.values[shown[k]] = r.value(0, k + 1, t.columns[shown[k]].type);
    return row;
}

std::optional<Database::LongValue> ServerDatabase::fetchLong(const TableInfo &t, qint64 key, int column) const
{
    // Reads one long value together with the row's current version, so the caller can tell whether
    // the row changed since it was listed. A missing row gives nullopt.
    const ColumnInfo &c = t.columns.at(column);
    const Result r = exec(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = $1")
                              .arg(quoted(c.name), quoted(QString::fromLatin1(schema::RowVersionColumn)), quoted(t.name), quoted(t.keyColumn)),
                          {key});
    if (r.rows() == 0)
        return std::nullopt;
    return Database::LongValue{r.value(0, 0, c.type), r.integer(0, 1)};
}

Row ServerDatabase::insert(const TableInfo &t, const Database::Changes &values)
{
    // The placeholders $1..$n follow the order in which values is iterated, and bound is passed as
    // it is. With no values, the server's defaults fill the row.
    const QVector<QVariant> bound = Database::writtenValues(t, values);
    QStringList columns, marks;
    for (const auto &change : values) {
        columns << quoted(t.columns.at(change.first).name);
        marks << QStringLiteral("$%1").arg(marks.size() + 1);
    }
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(quoted(t.name), quoted(t.keyColumn))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                  .arg(quoted(t.name), columns.join(u','), marks.join(u','), quoted(t.keyColumn));
    const Result r = exec(sql, bound);
    // Only the new key comes back from the INSERT. The row is then read again, so its version (1
    // by default) and any server-filled values are included.
    const std::optional<Row> row = r.rows() == 1 ? fetchRow(t, r.integer(0, 0)) : std::nullopt;
    if (!row)
        throw DatabaseError(QStringLiteral("The new record could not be read back."));
    return *row;
}

qint64 ServerDatabase::update(const TableInfo &t, qint64 key, qint64 version, const Database::Changes &changes)
{
    // An optimistic update: the row changes only if its version still equals the one read. For
    // example, with two changes the values are $1 and $2, the key is $3 and the version is $4, and
    // the version column goes up by one.
    QVector<QVariant> bound = Database::writtenValues(t, changes);
    QStringList sets;
    for (const auto &change : changes)
        sets << QStringLiteral("%1 = $%2").arg(quoted(t.columns.at(change.first).name)).arg(sets.size() + 1);
    const QString versionColumn = quoted(QString::fromLatin1(schema::RowVersionColumn));
    sets << QStringLiteral("%1 = %1 + 1").arg(versionColumn);
    bound << key << version;
    const Result r = exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $%4 AND %5 = $%6")
                              .arg(quoted(t.name), sets.join(u','), quoted(t.keyColumn))
                              .arg(bound.size() - 1)
                              .arg(versionColumn)
                              .arg(bound.size()),
                          bound);
    // Anything other than one row means the key is gone or another writer raised the version in
    // the meantime.
    if (r.affected() != 1)
        throw DatabaseError(QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."));
    // Returns the version the row now holds, matching the "+ 1" written into it.
    return version + 1;
}

void ServerDatabase::remove(const TableInfo &t, qint64 key, qint64 version)
{
    // Deletes only if the version still matches, with the same check as update.
    const Result r = exec(QStringLiteral("DELETE FROM %1 WHERE %2 = $1 AND %3 = $2")
                              .arg(quoted(t.name), quoted(t.keyColumn), quoted(QString::fromLatin1(schema::RowVersionColumn))),
                          {key, version});
    if (r.affected() != 1)
        throw DatabaseError(QStringLiteral("Row cannot be located for deleting. It was changed or deleted by another user since it was last read."));
}

QStringList ServerDatabase::check() const
{
    QStringList problems;
    // Counts subtopics whose topic key names no master row.
    const Result orphans = exec(QStringLiteral("SELECT count(*) FROM detail d WHERE NOT EXISTS (SELECT 1 FROM master m WHERE m.\"Sira\" = d.\"Sira\")"));
    if (orphans.integer(0, 0) > 0)
        problems << QStringLiteral("%1 subtopics belong to no topic").arg(orphans.integer(0, 0));
    // The version column starts at 1, so any value below 1 is counted as invalid.
    const Result versions = exec(QStringLiteral("SELECT (SELECT count(*) FROM master WHERE \"Surum\" < 1) + (SELECT count(*) FROM detail WHERE \"Surum\" < 1)"));
    if (versions.integer(0, 0) > 0)
        problems << QStringLiteral("%1 rows have no valid row version").arg(versions.integer(0, 0));
    // Counts titles and subtopic names longer than the 255 the layout allows.
    const Result long_ = exec(QStringLiteral("SELECT (SELECT count(*) FROM master WHERE length(\"Baslik\") > 255) + "
                                             "(SELECT count(*) FROM detail WHERE length(\"Altkonu\") > 255)"));
    if (long_.integer(0, 0) > 0)
        problems << QStringLiteral("%1 titles are longer than 255 characters").arg(long_.integer(0, 0));
    return problems;
}

// Transactions nest by count: only the outermost call sends BEGIN and COMMIT. An exception unwinds
// the count, and the level that reaches zero rolls back through PQexec directly. That way the
// ROLLBACK neither reconnects nor throws over the first error.
void ServerDatabase::inTransaction(const std::function<void()> &f)
{
    if (m_transactionDepth == 0)
        exec(QStringLiteral("BEGIN"));
    ++m_transactionDepth;
    try {
        f();
    } catch (...) {
        if (--m_transactionDepth == 0 && PQstatus(m_conn) == CONNECTION_OK)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
    // COMMIT goes through exec, so a failed commit throws. The count is already zero at that
    // point.
    if (--m_transactionDepth == 0)
        exec(QStringLiteral("COMMIT"));
}

void ServerDatabase::beginSnapshot()
{
    // A read-only snapshot: every select until endSnapshot sees one state of the book. It shares
    // the transaction count, so inTransaction inside it adds no BEGIN of its own.
    if (m_transactionDepth == 0)
        exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    ++m_transactionDepth;
}

void ServerDatabase::endSnapshot()
{
    // Nothing was written, so the snapshot ends with ROLLBACK. Extra calls at a count of zero do
    // nothing.
    if (m_transactionDepth > 0 && --m_transactionDepth == 0 && PQstatus(m_conn) == CONNECTION_OK)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

void ServerDatabase::clear()
{
    // Deleting master also removes the detail rows that reference it, through ON DELETE CASCADE.
    // The second statement removes any detail rows left over.
    exec(QStringLiteral("DELETE FROM master"));
    exec(QStringLiteral("DELETE FROM detail"));
}

} // namespace velkora::database
