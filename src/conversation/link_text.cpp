#include "conversation/link_text.h"
#include "core/api.h"
#include "ui/open_link.h"

#include <QPalette>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

LinkSettings& LinkSettings::instance() {
    static LinkSettings settings;
    return settings;
}

QList<TextSpan> splitSpans(const QString& text, bool withCommands) {
    static const QRegularExpression linkRe(
        QStringLiteral("((?:https?://|www\\.)[^\\s]+)|((?<![\\w/])/[a-zA-Z0-9_]{1,32}\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TextSpan> spans;
    qsizetype from = 0;
    auto it = linkRe.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool command = match.capturedStart(1) < 0;
        if (command && !withCommands) continue;
        if (match.capturedStart() > from)
            spans << TextSpan{TextSpan::Kind::Plain, text.mid(from, match.capturedStart() - from)};
        spans << TextSpan{command ? TextSpan::Kind::Command : TextSpan::Kind::Link, match.captured()};
        from = match.capturedEnd();
    }
    if (from < text.size()) spans << TextSpan{TextSpan::Kind::Plain, text.mid(from)};
    return spans;
}

bool isJumboEmoji(const QString& raw) {
    static const QRegularExpression emojiOnly(QStringLiteral(
        "^(?:\\p{Extended_Pictographic}|\\p{Emoji_Modifier}|\\p{Emoji_Component}|\u200D|\uFE0F|\\s)+$"));
    static const QRegularExpression digitsOrSigns(QStringLiteral("[0-9#*]"));
    const QString text = raw.trimmed();
    if (text.isEmpty()) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int graphemes = 0;
    while (finder.toNextBoundary() > 0) {
        if (++graphemes > 3) return false;
    }
    if (text.contains(digitsOrSigns)) return false;
    return emojiOnly.match(text).hasMatch();
}

QString trimLinkTail(QString link) {
    static const QString tail = QStringLiteral(".,!?)»\"'");
    while (!link.isEmpty() && tail.contains(link.back()))
        link.chop(1);
    return link;
}

bool isOurHost(const QString& link) {
    const QString address = link.startsWith(QLatin1String("http")) ? link : QStringLiteral("https://") + link;
    const QUrl url(address, QUrl::TolerantMode);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty()) return false;
    const QString serverHost = QUrl(Api::kBaseUrl()).host();
    const QString publicDomain = LinkSettings::instance().publicLinkDomain.trimmed().toLower();
    return host == serverHost || (!publicDomain.isEmpty() && host == publicDomain);
}

std::optional<QUrl> mapSearchAddress(const QString& latitude, const QString& longitude) {
    QUrl url(LinkSettings::instance().mapSearchUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return std::nullopt;
    // The place is another user's text: encoded whole so that it stays one value of one key.
    const QByteArray place = QUrl::toPercentEncoding(latitude + QLatin1Char(',') + longitude);
    url.setQuery(QStringLiteral("query=") + QString::fromLatin1(place), QUrl::StrictMode);
    url.setFragment({});
    return url;
}

LinkText::LinkText(const QString& text, const TextStyle& base, const QColor& linkColor,
                   CommandAction onCommand, InviteAction onInvite, QWidget* parent)
    : QLabel(parent)
    , m_spans(splitSpans(text, bool(onCommand)))
    , m_base(base)
    , m_linkColor(linkColor)
    , m_onCommand(std::move(onCommand))
    , m_onInvite(std::move(onInvite)) {
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setOpenExternalLinks(false);
    setFont(base.font);
    // A palette, not a style sheet: a sheet per row would make every bubble polish its own style.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, base.color);
    palette.setColor(QPalette::Text, base.color);
    setPalette(palette);
    setAutoFillBackground(false);
    setText(html());
    setProperty("plainText", text); // the bubble measures its width from the plain lines
    // The anchor carries the span's position only; the span's own text is never read back from markup.
    connect(this, &QLabel::linkActivated, this, [this](const QString& href) { activate(href.toInt()); });
}

void LinkText::activate(int span) {
    if (span < 0 || span >= m_spans.size()) return;
    const TextSpan& s = m_spans.at(span);
    if (s.kind == TextSpan::Kind::Command && m_onCommand) m_onCommand(s.text);
    if (s.kind == TextSpan::Kind::Link) openUrl(s.text, m_onInvite);
}

void LinkText::openUrl(const QString& raw, const InviteAction& onInvite) {
    const QString link = trimLinkTail(raw);
    const std::optional<QString> code = Api::inviteCodeOf(link);
    if (code && isOurHost(link) && onInvite) {
        onInvite(*code);
        return;
    }
    openLink(link);
}

QString LinkText::html() const {
    auto escaped = [](const QString& s) {
        QString e = s.toHtmlEscaped();
        e.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        return e;
    };
    const QString linkCss = m_linkColor.name(QColor::HexRgb);
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (int i = 0; i < m_spans.size(); ++i) {
        const TextSpan& s = m_spans.at(i);
        if (s.kind == TextSpan::Kind::Plain) {
            out += escaped(s.text);
            continue;
        }
        const QString style =
            s.kind == TextSpan::Kind::Command
                ? QStringLiteral("color:%1; font-weight:700; text-decoration:none").arg(linkCss)
                : QStringLiteral("color:%1; text-decoration:underline").arg(linkCss);
        out += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(i).arg(style, escaped(s.text));
    }
    return out + QStringLiteral("</span>");
}
