#include "core/media_cache.h"
#include "core/api.h"
#include "core/api_net.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/io/local_files_io.h"
#include "core/logging.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kAttempts = 2;
constexpr auto kRetryPause = 600ms;
constexpr int kHeadLimitMs = 40'000;
constexpr int kBodyLimitMs = 120'000;
constexpr qint64 kSizeCap = 512LL * 1024 * 1024;
constexpr qint64 kTotalCap = 1024LL * 1024 * 1024;

using PathResult = std::optional<QString>;

struct CacheState {
    QHash<QString, QString> ready; // address -> complete file found or made in this run
    // Address -> the download every caller shares, kept while it runs. A map, so that a running
    // download's entry never moves.
    std::map<QString, SingleFlight<PathResult>> inflight;
    QString folder;
    int headLimitMs = kHeadLimitMs;
    int bodyLimitMs = kBodyLimitMs;
    qint64 sizeCap = kSizeCap;
    qint64 totalCap = kTotalCap;
    // File -> when this run last used it (ms since the epoch, strictly rising); older files count by
    // their modification time, which a trim sets to the last use.
    QHash<QString, qint64> uses;
    qint64 lastUse = 0;
    // The folder's size as the last trim found it plus what finished since; none until a first trim.
    std::optional<qint64> knownBytes;
    bool trimming = false;
    bool trimAgain = false;
};

CacheState& cacheState() {
    static CacheState s;
    return s;
}

// Media downloads share the server client's connections.
QNetworkAccessManager& mediaNetwork() {
    return Api::network();
}

// FNV-1a over the address's UTF-8 bytes: unlike qHash it is the same in every run.
quint32 stableHash(const QString& text) {
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

quint32 rollingHash(const QString& text) {
    quint64 hash = 7;
    for (const QChar c : text)
        hash = (hash * 31 + c.unicode()) & 0x7FFFFFFF;
    return quint32(hash);
}

// ".jpg" from ".../photo.jpg?v=2": at most 6 characters with the dot, in the last path segment.
// Only letters and digits are taken, so the address cannot add separators or odd names to the path.
QString extensionOf(const QString& url) {
    const QString path = url.section(QLatin1Char('?'), 0, 0);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash) return {};
    const QString extension = path.mid(dot);
    if (extension.size() < 2 || extension.size() > 6) return {};
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const char16_t c = extension.at(i).unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain) return {};
    }
    return extension;
}

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

bool replaceWith(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return !error;
}

enum class Outcome { Complete, BadStatus, Empty, Failed, TooLarge };

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

// One GET of the address, streamed into partPath as it arrives.
QCoro::Task<Outcome> fetchOnce(QUrl address, QString partPath) {
    const int headLimitMs = cacheState().headLimitMs;
    const int bodyLimitMs = cacheState().bodyLimitMs;
    const qint64 sizeCap = cacheState().sizeCap;
    std::unique_ptr<QNetworkReply, DeleteLater> reply(mediaNetwork().get(apinet::mediaRequest(address)));
    QPointer<QNetworkReply> guard(reply.get());

    QFile part(partPath);
    qint64 written = 0;
    bool headSeen = false;
    bool badStatus = false;
    bool timedOut = false;
    bool writeFailed = false;
    bool tooLarge = false;

    // Aborting makes the reply finish, which resumes this frame: never do it from inside a handler.
    auto abortLater = [guard] {
        if (!guard) return;
        QTimer::singleShot(0, guard, [guard] {
            if (guard && !guard->isFinished()) guard->abort();
        });
    };
    auto statusOf = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };

    QObject scope; // every connection below ends with this frame
    QTimer headTimer;
    headTimer.setSingleShot(true);
    QTimer bodyTimer;
    bodyTimer.setSingleShot(true);
    auto onTimeout = [&] {
        timedOut = true;
        abortLater();
    };
    QObject::connect(&headTimer, &QTimer::timeout, &scope, onTimeout);
    QObject::connect(&bodyTimer, &QTimer::timeout, &scope, onTimeout);

    // The final head (not a redirect on the way): only a 200 is downloaded.
    auto takeHead = [&] {
        if (headSeen) return;
        const int status = statusOf();
        if (status == 0 || isRedirect(status)) return;
        headSeen = true;
        headTimer.stop();
        if (status != 200) {
            badStatus = true;
            abortLater();
            return;
        }
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > sizeCap) {
            tooLarge = true;
            abortLater();
            return;
        }
        bodyTimer.start(bodyLimitMs);
    };
    auto writeAvailable = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || writeFailed || tooLarge) return;
        if (written + chunk.size() > sizeCap) {
            tooLarge = true;
            abortLater();
            return;
        }
        if (!part.isOpen()) {
            if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                writeFailed = true;
                abortLater();
                return;
            }
            part.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            abortLater();
            return;
        }
        written += chunk.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &scope, takeHead);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &scope, [&] {
        takeHead();
        if (!headSeen || badStatus || timedOut || tooLarge) {
            reply->readAll(); // a redirect's or an error page's body is not kept
            return;
        }
        writeAvailable();
    });

    headTimer.start(headLimitMs);
    co_await reply.get();
    headTimer.stop();
    bodyTimer.stop();

    const int status = statusOf();
    if (tooLarge) co_return Outcome::TooLarge;
    if (timedOut) co_return Outcome::Failed;
    if (badStatus || (status != 0 && status != 200)) co_return Outcome::BadStatus;
    if (writeFailed || reply->error() != QNetworkReply::NoError || status != 200) co_return Outcome::Failed;
    writeAvailable();
    if (tooLarge) co_return Outcome::TooLarge;
    if (writeFailed || (part.isOpen() && !part.flush())) co_return Outcome::Failed;
    part.close();

    // A body cut short must not become the file: compare with the length the server announced.
    // A compressed body arrives unpacked, so its announced length says nothing about it.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool lengthComparable = encoding.isEmpty() || encoding == "identity";
    if (announced.isValid() && lengthComparable && announced.toLongLong() != written)
        co_return Outcome::Failed;
    if (written == 0 || QFileInfo(partPath).size() != written)
        co_return written == 0 ? Outcome::Empty : Outcome::Failed;
    co_return Outcome::Complete;
}

// ---------------------------------------------------------------- the total cap

void noteUse(const QString& path) {
    CacheState& s = cacheState();
    s.lastUse = std::max(QDateTime::currentMSecsSinceEpoch(), s.lastUse + 1);
    s.uses.insert(path, s.lastUse);
}

void setModified(const QString& path, qint64 ms) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ms / 1000;
    times[1].tv_nsec = (ms % 1000) * 1000000;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

struct Trimmed {
    QStringList deleted;
    qint64 bytesLeft = 0;
};

// Pure file work, off the UI thread: deletes the files used longest ago until the folder holds at most
// `cap` bytes, never the one used last. Answers the deleted files and the bytes left.
Trimmed trimFolder(const QString& folder, qint64 cap, const QHash<QString, qint64>& uses) {
    struct Entry {
        QString path;
        qint64 size;
        qint64 used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (info.fileName().endsWith(QLatin1String(".part"))) continue; // a download still running
        const QString path = info.absoluteFilePath();
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        const auto use = uses.constFind(path);
        qint64 used = modified;
        if (use != uses.constEnd()) {
            used = *use;
            // Later runs see the order this run saw.
            if (used != modified) setModified(path, used);
        }
        entries.push_back({path, info.size(), used});
        total += info.size();
    }
    Trimmed result;
    result.bytesLeft = total;
    if (total <= cap || entries.size() < 2) return result;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (std::size_t i = 0; i + 1 < entries.size() && total > cap; ++i) {
        if (!QFile::remove(entries[i].path)) continue;
        total -= entries[i].size;
        result.deleted << entries[i].path;
    }
    result.bytesLeft = total;
    return result;
}

// One trim at a time; a download that ends during one asks for another after it.
void scheduleTrim();

// A finished download: the folder is listed again only when it may have passed the cap.
void countDownload(const QString& path) {
    CacheState& s = cacheState();
    if (!s.trimming && s.knownBytes) {
        *s.knownBytes += QFileInfo(path).size();
        if (*s.knownBytes <= s.totalCap) return;
    }
    scheduleTrim();
}

void scheduleTrim() {
    CacheState& s = cacheState();
    if (s.trimming) {
        s.trimAgain = true;
        return;
    }
    s.trimming = true;
    fireAndForget([]() -> QCoro::Task<> {
        do {
            CacheState& s = cacheState();
            s.trimAgain = false;
            const QString folder = s.folder;
            const qint64 cap = s.totalCap;
            QHash<QString, qint64> uses = s.uses;
            // Named before the await: GCC 12 destroys the captures of a temporary there twice.
            auto trim = [folder, cap, uses] { return trimFolder(folder, cap, uses); };
            // Kept here, not left to the step's guard: trimming must end or no trim would run again.
            ::Outcome<Trimmed> outcome = co_await attempt(runAside(trim));
            const Trimmed trimmed = outcome ? outcome.take() : Trimmed();
            CacheState& after = cacheState();
            after.knownBytes = trimmed.bytesLeft;
            for (const QString& path : std::as_const(trimmed.deleted)) {
                after.uses.remove(path);
                after.ready.removeIf(
                    [&](QHash<QString, QString>::iterator it) { return it.value() == path; });
            }
        } while (cacheState().trimAgain);
        cacheState().trimming = false;
    });
}

bool isDownloadable(const QUrl& address) {
    const QString scheme = address.scheme();
    return address.isValid() && !address.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<PathResult> download(QString url) {
    const QUrl address(url);
    if (!isDownloadable(address)) co_return std::nullopt;
    const QString name = MediaCache::fileName(url);
    QString target;
    try {
        target = MediaCache::folder() + QLatin1Char('/') + name;
    } catch (const QuorvaneError&) {
        co_return std::nullopt;
    }
    // Only complete bodies are ever renamed to this name, so a file there is a finished download.
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > 0) {
        cacheState().ready.insert(url, target);
        noteUse(target);
        co_return target;
    }

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        Outcome outcome = Outcome::Failed;
        QString part;
        try {
            target = MediaCache::folder() + QLatin1Char('/') + name; // made again if it was emptied
            part = target + QStringLiteral(".part");
            outcome = co_await fetchOnce(address, part);
        } catch (const QuorvaneError&) {
            outcome = Outcome::Failed;
        }
        if (outcome == Outcome::Complete) {
            if (replaceWith(part, target)) {
                cacheState().ready.insert(url, target);
                noteUse(target);
                countDownload(target);
                co_return target;
            }
            outcome = Outcome::Failed;
        }
        if (!part.isEmpty()) deleteLocal(part);
        // The same file would be just as large the second time.
        if (outcome == Outcome::TooLarge) break;
        // Another status is not worth a pause; a broken transfer may be.
        if (outcome != Outcome::BadStatus && attempt < kAttempts) co_await QCoro::sleepFor(kRetryPause);
    }
    co_return std::nullopt;
}

} // namespace

QString MediaCache::fileName(const QString& url) {
    return QString::number(stableHash(url), 16) + QString::number(rollingHash(url), 16) + extensionOf(url);
}

QString MediaCache::folder() {
    CacheState& s = cacheState();
    if (!s.folder.isEmpty() && QFileInfo(s.folder).isDir()) return s.folder;
    const QString path = privateTempDir() + QStringLiteral("/media_cache");
    if (!QDir().mkpath(path)) throw FormatError(QStringLiteral("media cache folder cannot be made"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s.folder = path;
    return path;
}

std::optional<QString> MediaCache::peek(const QString& url) {
    CacheState& s = cacheState();
    const auto it = s.ready.constFind(url);
    if (it == s.ready.constEnd()) return std::nullopt;
    if (localExists(*it)) {
        noteUse(*it);
        return *it;
    }
    // Emptied from outside (the storage settings): the next request downloads again.
    s.ready.erase(it);
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> MediaCache::file(QString url) {
    if (PathResult known = peek(url)) co_return known;
    auto& flights = cacheState().inflight;
    PathResult result;
    try {
        std::function<QCoro::Task<PathResult>()> start = [url] { return download(url); };
        result = co_await flights[url].run(std::move(start));
    } catch (const QuorvaneError&) {
    }
    // A later request, also after a failure, starts afresh unless one has started meanwhile.
    if (const auto it = flights.find(url); it != flights.end() && !it->second.pending()) flights.erase(it);
    co_return result;
}

void MediaCache::resetForTests() {
    CacheState& s = cacheState();
    s.ready.clear();
    // A download still running keeps its entry: it is in use until the download ends.
    s.folder.clear();
    s.headLimitMs = kHeadLimitMs;
    s.bodyLimitMs = kBodyLimitMs;
    s.sizeCap = kSizeCap;
    s.totalCap = kTotalCap;
    s.uses.clear();
    s.knownBytes.reset();
}

void MediaCache::setTotalCapForTests(qint64 bytes) {
    cacheState().totalCap = bytes;
    cacheState().knownBytes.reset();
}

void MediaCache::setSizeCapForTests(qint64 bytes) {
    cacheState().sizeCap = bytes;
}

void MediaCache::setTimeoutsForTests(int headMs, int bodyMs) {
    cacheState().headLimitMs = headMs;
    cacheState().bodyLimitMs = bodyMs;
}
