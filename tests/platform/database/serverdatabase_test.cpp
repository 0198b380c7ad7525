// The server engine against a PostgreSQL server of the test's own: titles ordered and matched as in
// a book file (side by side on the same titles), the optimistic writes and the cascade, text that
// looks like SQL staying text, a connection lost during a save, and the messages for what cannot
// be opened.
#include "platform/database/databaseerror.h"
#include "platform/database/serverdatabase.h"
#include "support/bookfixture.h"
#include "tools/privateserver/privateserver.h"

#include <libpq-fe.h>

#include <QThread>

#include <gtest/gtest.h>

using namespace velkora;
using namespace velkora::testing;
using database::DatabaseError;
using database::SelectStatement;

namespace {

PrivateServer &server()
{
    static PrivateServer instance;
    return instance;
}

#define NEED_SERVER()                                                                                                  \
    if (!server().available())                                                                                         \
    GTEST_SKIP() << server().whyNot().toStdString()

QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QString();
}

std::unique_ptr<database::ServerDatabase> freshServerBook(const QString &name)
{
    if (!server().createDatabase(name))
        return nullptr;
    return database::ServerDatabase::open(server().connectionInfo(name));
}

template <typename Db>
QStringList titles(const Db &db, const QString &statement, const std::optional<database::Narrowing> &narrowing = std::nullopt)
{
    const database::ResultSet r = db.select(SelectStatement::parse(statement), {{QStringLiteral("Sira"), 1}}, narrowing);
    const int column = r.table.columnIndex(u"Altkonu");
    QStringList out;
    for (const database::Row &row : r.rows)
        out << row.values[column].toString();
    return out;
}

} // namespace

TEST(ServerBook, TitlesAreOrderedAndMatchedAsInABookFile)
{
    NEED_SERVER();
    const QStringList names = {"ılık", "Işık", "ışık", "İnce", "ince", "Irmak", "iri", "çay", "Çam", "cam", "Cam", "ÇAY",
                               "ğ harfi", "gül", "Göl", "göl", "öykü", "Ölçü", "ozan", "şarkı", "Sarı", "sarı", "Şu",
                               "üzüm", "Uzun", "uzun", "a_b", "a%b", "a\"b", "ab", "", "10 numara", "2 numara", "z"};
    std::vector<SubtopicSpec> subtopics;
    for (const QString &n : names)
        subtopics.push_back({n, QStringLiteral("{\\rtf1 %1}").arg(n)});
    subtopics.push_back({QString(), QString()}); // a null title
    const BookFixture file({{"Konu", subtopics}});
    const auto fileDb = file.open();
    auto serverDb = freshServerBook(QStringLiteral("yanyana"));
    ASSERT_TRUE(serverDb);
    const auto &master = serverDb->table(u"master");
    const auto &detail = serverDb->table(u"detail");
    const qint64 sira = serverDb->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Konu")}}).key;
    for (const SubtopicSpec &s : subtopics) {
        database::Database::Changes values{{detail.columnIndex(u"Sira"), sira}};
        if (!s.title.isNull())
            values.append({detail.columnIndex(u"Altkonu"), s.title});
        serverDb->insert(detail, values);
    }
    for (const char *statement :
         {"Select * From detail WHERE Sira=:Sira Order By AltKonu", "Select * From detail Order By AltKonu DESC",
          "Select * From detail WHERE Altkonu LIKE \"%ı%\" Order By AltKonu", "Select * From detail WHERE Altkonu LIKE \"I%\" Order By AltKonu",
          "Select * From detail WHERE Altkonu LIKE \"i%\"", "Select * From detail WHERE Altkonu LIKE \"%a_b%\" Order By AltKonu",
          "Select * From detail WHERE Altkonu LIKE \"_am\" Order By AltKonu", "Select * From detail WHERE Altkonu LIKE \"%\"\"%\"",
          "Select * From detail WHERE Altkonu LIKE \"%ÇAY%\"", "Select * From detail WHERE Altkonu LIKE \"\"", "Select * From detail"}) {
        SCOPED_TRACE(statement);
        const QString text = QString::fromUtf8(statement);
        const QStringList fromFile = titles(*fileDb, text), fromServer = titles(*serverDb, text);
        EXPECT_EQ(fromServer, fromFile);
        EXPECT_FALSE(fromFile.isEmpty() && !text.contains(u"LIKE \"\""));
    }
    // Narrowed to a topic as a search result is, the same.
    EXPECT_EQ(titles(*serverDb, QStringLiteral("Select * From detail WHERE Altkonu LIKE \"%s%\" Order By AltKonu"), database::Narrowing{QStringLiteral("Sira"), sira}),
              titles(*fileDb, QStringLiteral("Select * From detail WHERE Altkonu LIKE \"%s%\" Order By AltKonu"), database::Narrowing{QStringLiteral("Sira"), 1}));
}

TEST(ServerBook, WritesNameTheVersionTheyReadAndATopicTakesItsSubtopicsAlong)
{
    NEED_SERVER();
    auto ayse = freshServerBook(QStringLiteral("ikiyazar"));
    ASSERT_TRUE(ayse);
    auto mehmet = database::ServerDatabase::open(server().connectionInfo(QStringLiteral("ikiyazar")));
    const auto &master = ayse->table(u"master");
    const auto &detail = ayse->table(u"detail");
    const int body = detail.columnIndex(u"Aciklama");
    const qint64 topic = ayse->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Cümle")}}).key;
    const database::Row row = ayse->insert(detail, {{detail.columnIndex(u"Sira"), topic}, {detail.columnIndex(u"Altkonu"), QStringLiteral("Özne")}});
    EXPECT_EQ(row.version, 1);

    // Both read version 1; the first save wins, the second is refused and changes nothing.
    EXPECT_EQ(mehmet->update(detail, row.key, 1, {{body, QStringLiteral("Mehmet")}}), 2);
    EXPECT_TRUE(errorOf([&] { ayse->update(detail, row.key, 1, {{body, QStringLiteral("Ayşe")}}); })
                    .startsWith(QStringLiteral("Row cannot be located for updating.")));
    EXPECT_EQ(ayse->fetchLong(detail, row.key, body)->value.toString(), QStringLiteral("Mehmet"));
    EXPECT_TRUE(errorOf([&] { ayse->remove(detail, row.key, 1); }).startsWith(QStringLiteral("Row cannot be located for deleting.")));
    // After a fresh read the save goes through, over the other's text knowingly.
    const qint64 fresh = ayse->fetchRow(detail, row.key)->version;
    EXPECT_EQ(ayse->update(detail, row.key, fresh, {{body, QStringLiteral("Ayşe")}}), fresh + 1);

    // Text that looks like SQL stays text, in titles and in searches.
    const QString hostile = QStringLiteral("x'); DROP TABLE master; --\" $1 \\");
    const database::Row evil = ayse->insert(detail, {{detail.columnIndex(u"Sira"), topic}, {detail.columnIndex(u"Altkonu"), hostile}});
    EXPECT_EQ(ayse->fetchRow(detail, evil.key)->values[detail.columnIndex(u"Altkonu")].toString(), hostile);
    EXPECT_EQ(titles(*mehmet, QStringLiteral("Select * From detail WHERE Altkonu LIKE \"%DROP TABLE%\"")), QStringList{hostile});
    EXPECT_TRUE(errorOf([&] { ayse->insert(detail, {{detail.columnIndex(u"Sira"), topic}, {detail.columnIndex(u"Altkonu"), QString(256, u'a')}}); })
                    .startsWith(QStringLiteral("The field is too small")));
    EXPECT_TRUE(errorOf([&] { ayse->update(master, topic, 1, {{master.columnIndex(u"Sira"), 5}}); }).contains(QStringLiteral("cannot be modified")));

    // Deleting the topic deletes its subtopics.
    ayse->remove(master, topic, ayse->fetchRow(master, topic)->version);
    EXPECT_TRUE(titles(*mehmet, QStringLiteral("Select * From detail")).isEmpty());
    EXPECT_TRUE(mehmet->check().isEmpty()) << mehmet->check().join(u'\n').toStdString();
}

TEST(ServerBook, ASaveDuringAnOutageIsRefusedAndTheNextOneGoesThrough)
{
    NEED_SERVER();
    auto db = freshServerBook(QStringLiteral("kesinti"));
    ASSERT_TRUE(db);
    const auto &master = db->table(u"master");
    const database::Row topic = db->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Önce")}});
    ASSERT_TRUE(server().stop());
    const QString said = errorOf([&] { db->update(master, topic.key, topic.version, {{master.columnIndex(u"Baslik"), QStringLiteral("Sonra")}}); });
    EXPECT_TRUE(said.startsWith(QStringLiteral("Sunucuyla bağlantı kesildi"))) << said.toStdString();
    ASSERT_TRUE(server().start());
    // The same save again: the connection is made anew and the row was not changed meanwhile.
    EXPECT_EQ(db->update(master, topic.key, topic.version, {{master.columnIndex(u"Baslik"), QStringLiteral("Sonra")}}), topic.version + 1);
    EXPECT_EQ(db->fetchRow(master, topic.key)->values[master.columnIndex(u"Baslik")].toString(), QStringLiteral("Sonra"));
}

TEST(ServerBook, WhatCannotBeOpenedIsSaidPlainly)
{
    NEED_SERVER();
    // Another machine without encryption is refused before anything is sent.
    const QString plain = errorOf([] { database::ServerDatabase::open(QStringLiteral("host=kitap.example.org dbname=kitap sslmode=disable")); });
    EXPECT_TRUE(plain.contains(QStringLiteral("şifreli (TLS)"))) << plain.toStdString();
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(QStringLiteral("host=kitap.example.org sslmode=prefer")); }).contains(QStringLiteral("sslmode=prefer")));
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(QStringLiteral("host=")); }).isEmpty() == false);
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(QStringLiteral("hots=yanlis")); }).startsWith(QStringLiteral("Sunucu bağlantı tanımı okunamadı")));
    // A database that is not there, a server that is not there.
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(server().connectionInfo(QStringLiteral("olmayan"))); })
                    .startsWith(QStringLiteral("Sunucuda \"olmayan\" adlı veritabanı yok.")));
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(server().connectionInfo().replace(QStringLiteral("port="), QStringLiteral("port=1"))); })
                    .startsWith(QStringLiteral("Sunucuya bağlanılamadı")));
    // A database whose tables are not a book's is left alone.
    ASSERT_TRUE(server().createDatabase(QStringLiteral("yabanci")));
    pg_conn *conn = PQconnectdb(server().connectionInfo(QStringLiteral("yabanci")).toUtf8().constData());
    PQclear(PQexec(conn, "CREATE TABLE master (id int, ad text)"));
    PQfinish(conn);
    EXPECT_TRUE(errorOf([] { database::ServerDatabase::open(server().connectionInfo(QStringLiteral("yabanci"))); })
                    .contains(QStringLiteral("bir Velkora kitabının tabloları değil")));
}

namespace {

// What the server told the listening connection within a few seconds (the notices come
// asynchronously, after the writer's commit).
QList<database::ServerDatabase::Change> changesWithin(database::ServerDatabase &db, qsizetype atLeast)
{
    QList<database::ServerDatabase::Change> all;
    for (int i = 0; i < 100 && all.size() < atLeast; ++i) {
        all += db.takeChanges();
        if (all.size() < atLeast)
            QThread::msleep(50);
    }
    return all;
}

QString said(const QList<database::ServerDatabase::Change> &changes)
{
    QStringList out;
    for (const auto &c : changes)
        out << QStringLiteral("%1 %2 %3 %4").arg(c.table).arg(int(c.kind)).arg(c.key).arg(c.topic);
    return out.join(u", ");
}

} // namespace

TEST(ServerBook, OtherWritersSavesAreToldAndOnesOwnAreNot)
{
    NEED_SERVER();
    auto reader = freshServerBook(QStringLiteral("haberler"));
    ASSERT_TRUE(reader);
    reader->listen();
    auto writer = database::ServerDatabase::open(server().connectionInfo(QStringLiteral("haberler")));
    const auto &master = writer->table(u"master");
    const auto &detail = writer->table(u"detail");
    const int title = detail.columnIndex(u"Altkonu");
    const database::Row topic = writer->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Ses Bilgisi")}});
    const database::Row other = writer->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Yapı Bilgisi")}});
    const database::Row sub = writer->insert(detail, {{detail.columnIndex(u"Sira"), topic.key}, {title, QStringLiteral("Ünlüler")}});
    const qint64 v = writer->update(detail, sub.key, sub.version, {{title, QStringLiteral("Ünlü Uyumu")}});
    // Moved to another topic: both topics hear of it.
    writer->update(detail, sub.key, v, {{detail.columnIndex(u"Sira"), other.key}});
    QList<database::ServerDatabase::Change> got = changesWithin(*reader, 6);
    ASSERT_EQ(got.size(), 6) << said(got).toStdString();
    using C = database::ServerDatabase::Change;
    EXPECT_EQ(got[0].table, QStringLiteral("master"));
    EXPECT_EQ(got[0].kind, C::Added);
    EXPECT_EQ(got[0].key, topic.key);
    EXPECT_EQ(got[2].table, QStringLiteral("detail"));
    EXPECT_EQ(got[2].kind, C::Added);
    EXPECT_EQ(got[2].key, sub.key);
    EXPECT_EQ(got[2].topic, topic.key);
    EXPECT_EQ(got[3].kind, C::Changed);
    EXPECT_EQ(got[4].topic, topic.key);
    EXPECT_EQ(got[5].topic, other.key);

    // The reader's own saves are not told back to it; a topic deleted takes its subtopics along,
    // and the listener hears of each.
    const qint64 readerTopic = reader->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Kendi")}}).key;
    writer->remove(master, other.key, other.version);
    got = changesWithin(*reader, 2);
    EXPECT_EQ(got.size(), 2) << said(got).toStdString();
    for (const auto &c : got) {
        EXPECT_NE(c.key, readerTopic);
        EXPECT_EQ(c.kind, C::Deleted);
        EXPECT_EQ(c.topic, other.key);
    }

    // The server goes away and comes back: the next call makes the connection again, on another
    // socket, and it listens again.
    const int generation = reader->connectionGeneration();
    ASSERT_TRUE(server().stop());
    ASSERT_TRUE(server().start());
    reader->fetchRow(master, topic.key);
    EXPECT_EQ(reader->connectionGeneration(), generation + 1);
    auto second = database::ServerDatabase::open(server().connectionInfo(QStringLiteral("haberler")));
    second->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Sonradan")}});
    got = changesWithin(*reader, 1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].kind, C::Added);
}

TEST(ServerBook, APasswordIsAskedWhenTheServerWantsOneAndKeptForTheRunOnly)
{
    NEED_SERVER();
    ASSERT_TRUE(server().addPasswordUser(QStringLiteral("ayse"), QStringLiteral("gül'ü 7")));
    const QString info = server().connectionInfoAs(QStringLiteral("ayse"));
    database::ServerDatabase::forgetPasswords();
    // Without anyone to ask, the message says what to mend: no password was given, none refused.
    database::ServerDatabase::setPasswordPrompt({});
    EXPECT_TRUE(errorOf([&] { database::ServerDatabase::open(info); }).startsWith(QStringLiteral("Sunucu parola istiyor, ama parola verilmedi")));
    EXPECT_TRUE(errorOf([&] { database::ServerDatabase::open(info + QStringLiteral(" password=yanlis")); })
                    .startsWith(QStringLiteral("Sunucu parolayı kabul etmedi")));

    QStringList asked;
    QStringList answers = {QStringLiteral("yanlış"), QStringLiteral("gül'ü 7")};
    database::ServerDatabase::setPasswordPrompt([&](const QString &where, const QString &problem) -> std::optional<QString> {
        asked << where + u'|' + problem;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    });
    EXPECT_NO_THROW(database::ServerDatabase::open(info));
    ASSERT_EQ(asked.size(), 2) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("ayse@"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("/velkora|"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].endsWith(QStringLiteral("|Sunucu bu parolayı kabul etmedi."))) << asked[1].toStdString();
    // The next connection to the same book (an export, a reconnect) is not asked again.
    EXPECT_NO_THROW(database::ServerDatabase::open(info));
    EXPECT_EQ(asked.size(), 2);
    // Declined: nothing opened, and said so.
    database::ServerDatabase::forgetPasswords();
    EXPECT_EQ(errorOf([&] { database::ServerDatabase::open(info); }),
              QStringLiteral("Sunucu parola istedi; parola girilmediği için kitap açılmadı."));
    EXPECT_EQ(asked.size(), 3);
    // Cancelled once, not asked again in the run (each list of the window opens the book).
    EXPECT_EQ(errorOf([&] { database::ServerDatabase::open(info); }),
              QStringLiteral("Sunucu parola istedi; parola girilmediği için kitap açılmadı."));
    EXPECT_EQ(asked.size(), 3);
    // A user the server lets in without a password is never asked.
    EXPECT_NO_THROW(database::ServerDatabase::open(server().connectionInfo()));
    EXPECT_EQ(asked.size(), 3);
    database::ServerDatabase::setPasswordPrompt({});

    // A password written into a connection string is taken out of it, whatever its form.
    bool had = false;
    EXPECT_EQ(database::ServerDatabase::withoutPassword(QStringLiteral("host=h dbname='kitap adı' password=gizli"), &had),
              QStringLiteral("dbname='kitap adı' host='h'"));
    EXPECT_TRUE(had);
    const QString uri = database::ServerDatabase::withoutPassword(QStringLiteral("postgresql://ayse:gizli@kitap.example.org/kitap"), &had);
    EXPECT_TRUE(had);
    EXPECT_FALSE(uri.contains(QStringLiteral("gizli"))) << uri.toStdString();
    EXPECT_TRUE(uri.contains(QStringLiteral("user='ayse'"))) << uri.toStdString();
    EXPECT_EQ(database::ServerDatabase::withoutPassword(QStringLiteral("host=h dbname=kitap"), &had), QStringLiteral("host=h dbname=kitap"));
    EXPECT_FALSE(had);
}

TEST(ServerBook, ABookFromBeforeTheNoticesOpensForEveryoneAndGetsThemFromItsOwner)
{
    NEED_SERVER();
    auto owner = freshServerBook(QStringLiteral("eski"));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->notifies());
    // As a book made before the notices: no triggers; a writer allowed to read and write its rows only.
    ASSERT_TRUE(server().addPasswordUser(QStringLiteral("yazar"), QStringLiteral("y")));
    pg_conn *admin = PQconnectdb(server().connectionInfo(QStringLiteral("eski")).toUtf8().constData());
    PQclear(PQexec(admin, "DROP TRIGGER velkora_master_notice ON master; DROP TRIGGER velkora_detail_notice ON detail;"
                          "GRANT CONNECT ON DATABASE eski TO yazar; GRANT SELECT, INSERT, UPDATE, DELETE ON master, detail TO yazar;"
                          "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO yazar"));
    PQfinish(admin);
    database::ServerDatabase::setPasswordPrompt([](const QString &, const QString &) { return std::optional<QString>(QStringLiteral("y")); });
    std::unique_ptr<database::ServerDatabase> writer;
    ASSERT_NO_THROW(writer = database::ServerDatabase::open(server().connectionInfoAs(QStringLiteral("yazar"), QStringLiteral("eski"))));
    database::ServerDatabase::setPasswordPrompt({});
    database::ServerDatabase::forgetPasswords();
    EXPECT_FALSE(writer->notifies());
    const auto &master = writer->table(u"master");
    EXPECT_NO_THROW(writer->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Yine de yazılır")}}));
    // The owner's next opening adds them, and from then on saves are told.
    auto again = database::ServerDatabase::open(server().connectionInfo(QStringLiteral("eski")));
    EXPECT_TRUE(again->notifies());
    again->listen();
    writer->insert(master, {{master.columnIndex(u"Baslik"), QStringLiteral("Duyulur")}});
    EXPECT_EQ(changesWithin(*again, 1).size(), 1);
}
