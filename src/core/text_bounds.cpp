/*
 * Shortens the over-long strings of JSON records. The chat, user, message and story functions each
 * hand boundKeys a table of keys with limits; it looks the keys up in the record and writes back
 * just those whose string is over its limit. Plain texts go through bounded, which cuts between
 * graphemes where it can and ends with an ellipsis, while links become null. Nothing is shared
 * between calls, and a second pass changes nothing, as a cut text already fits its limit.
 */
#include "core/text_bounds.h"

#include <QTextBoundaryFinder>

#include <initializer_list>

namespace textbounds {

namespace {

struct Bound {
    QLatin1StringView key;
    qsizetype limit;
    bool link = false; // over the limit it reads as none (null): a cut address is no address
};

QJsonObject boundKeys(QJsonObject record, std::initializer_list<Bound> bounds) {
    for (const Bound& bound : bounds) {
        const QJsonValue value = record.value(bound.key);
        // A missing key reads as undefined and is skipped here too, so no key is added to the
        // record.
        if (!value.isString()) continue;
        const QString text = value.toString();
        if (text.size() <= bound.limit) continue;
        if (bound.link)
            record.insert(bound.key, QJsonValue(QJsonValue::Null));
        else
            record.insert(bound.key, bounded(text, bound.limit));
    }
    return record;
}

} // namespace

QString bounded(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    if (limit <= 0) return {};
    // One unit is kept back for the ellipsis: a text of 300 units under a limit of 256 gives keep
    // 255. The text is longer than the limit here, so at(keep) below is in range.
    const qsizetype keep = limit - 1;
    // Only the text up to the code point after the cut is scanned: the finder reads whatever it is given whole.
    const qsizetype window = keep + (text.at(keep).isHighSurrogate() ? 2 : 1);
    // The finder needs the code point after the cut, because a combining mark there would join the
    // one before it and make keep no boundary.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QStringView(text).left(window).toString());
    graphemes.setPosition(keep);
    qsizetype cut = graphemes.isAtBoundary() ? keep : graphemes.toPreviousBoundary();
    // A cluster longer than half the bound (a pile of combining marks) is cut inside, between code points.
    if (cut < keep / 2) {
        // With keep 255 a previous boundary at 250 is taken, but one at 100 is below 127 and gives
        // way to a cut at 255, or at 254 when the last unit kept would be half a surrogate pair.
        cut = keep;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    }
    return text.left(cut) + QChar(0x2026);
}

QJsonObject boundedChat(QJsonObject chat) {
    using L = QLatin1StringView;
    return boundKeys(std::move(chat), {{L("title"), kName},
                                       {L("handle"), kName},
                                       {L("last_sender"), kName},
                                       {L("peer_emoji_status"), kName},
                                       {L("last_message"), kPreview},
                                       {L("description"), kPreview},
                                       {L("avatar_url"), kLink, true},
                                       {L("invite_link"), kLink, true}});
}

QJsonObject boundedUser(QJsonObject user) {
    using L = QLatin1StringView;
    return boundKeys(std::move(user), {{L("display_name"), kName},
                                       {L("last_name"), kName},
                                       {L("username"), kName},
                                       {L("handle"), kName},
                                       {L("name"), kName},
                                       {L("email"), kName},
                                       {L("phone"), kName},
                                       {L("emoji_status"), kName},
                                       {L("cloud_password_hint"), kName},
                                       {L("bio"), kPreview},
                                       {L("avatar_url"), kLink, true},
                                       {L("cover_url"), kLink, true}});
}

// The caller chooses the limit of the text alone; names and links keep fixed ones.
QJsonObject boundedMessage(QJsonObject message, qsizetype textLimit) {
    using L = QLatin1StringView;
    return boundKeys(std::move(message), {{L("sender_name"), kName},
                                          {L("forwarded_name"), kName},
                                          {L("file_name"), kName},
                                          {L("text"), textLimit},
                                          {L("sender_avatar"), kLink, true},
                                          {L("media_url"), kLink, true}});
}

QJsonObject boundedStory(QJsonObject story) {
    using L = QLatin1StringView;
    return boundKeys(std::move(story), {{L("caption"), kPreview},
                                        {L("music_title"), kName},
                                        {L("my_reaction"), kName},
                                        {L("kind"), kName},
                                        {L("audience"), kName},
                                        {L("media_url"), kLink, true},
                                        {L("music_url"), kLink, true}});
}

} // namespace textbounds
