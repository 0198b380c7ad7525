// Visible text of a stored body, through the program's own RTF reader.
#include "bodytext.h"

#include "platform/richedit/rtfreader.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <cstring>

#include <list>
#include <mutex>

namespace velkora::search {

namespace {

QString cleaned(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || u == 0xFFFC || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            c = (u == QChar::ParagraphSeparator || u == QChar::LineSeparator) ? u'\n' : u' ';
    }
    return text;
}

} // namespace

QByteArray bodyDigest(QByteArrayView stored)
{
    // Two 64-bit hashes with seeds of this run (the caches are in memory, for this run only) and
    // the length: much quicker than a cryptographic digest on a long body, and no text can be made
    // to meet another's without knowing the seeds.
    static const std::pair<size_t, size_t> seeds = [] {
        QRandomGenerator *r = QRandomGenerator::system();
        return std::pair<size_t, size_t>(size_t(r->generate64()), size_t(r->generate64()));
    }();
    QByteArray digest(3 * sizeof(quint64), Qt::Uninitialized);
    const quint64 parts[3] = {quint64(qHashBits(stored.data(), size_t(stored.size()), seeds.first)),
                              quint64(qHashBits(stored.data(), size_t(stored.size()), seeds.second)), quint64(stored.size())};
    std::memcpy(digest.data(), parts, sizeof parts);
    return digest;
}

QString bodyText(QByteArrayView stored)
{
    return bodyText(stored, bodyDigest(stored));
}

QString bodyText(QByteArrayView stored, const QByteArray &digest)
{
    // Remembered by digest, the most recently read first, for every thread: the same body is often
    // read twice in one save (its title changed), and a search as it is typed looks at the same
    // best subtopics again with each letter, on whichever thread takes each of them.
    struct Read
    {
        QByteArray digest;
        QString text;
    };
    struct Recent
    {
        std::mutex mutex;
        std::list<Read> reads;
        qsizetype chars = 0;
    };
    static Recent recent;
    constexpr qsizetype MaxChars = 4 << 20; // 8 MB
    constexpr size_t MaxBodies = 256;
    {
        const std::lock_guard lock(recent.mutex);
        for (auto it = recent.reads.begin(); it != recent.reads.end(); ++it)
            if (it->digest == digest) {
                recent.reads.splice(recent.reads.begin(), recent.reads, it);
                return recent.reads.front().text;
            }
    }
    QString text;
    if (!richedit::RtfReader::readText(stored, &text))
        text = QString::fromUtf8(stored);
    text = cleaned(std::move(text));
    if (text.size() <= MaxChars / 4) {
        const std::lock_guard lock(recent.mutex);
        recent.reads.push_front({digest, text});
        recent.chars += text.size();
        while (recent.reads.size() > MaxBodies || recent.chars > MaxChars) {
            recent.chars -= recent.reads.back().text.size();
            recent.reads.pop_back();
        }
    }
    return text;
}

} // namespace velkora::search
