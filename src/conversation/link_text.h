// Message text with tappable links and bot commands. The spans are cut from the plain text and every
// piece is escaped before it is shown, so markup written into a message is shown as typed.
#pragma once

#include "ui/theme.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Where links point to us and where a location opens; plain settings with defaults of our own.
class LinkSettings {
public:
    static LinkSettings& instance();

    // Besides the server's own host, links on this domain are ours (invite links).
    QString publicLinkDomain = QStringLiteral("quorvane.link");
    // A map-search page taking the place as its one `query` parameter.
    QString mapSearchUrl = QStringLiteral("https://www.openstreetmap.org/search");

private:
    LinkSettings() = default;
};

struct TextSpan {
    enum class Kind { Plain, Link, Command };
    Kind kind = Kind::Plain;
    QString text;
};

// Links ("http://", "https://", "www.") and, when commands count, "/command" of 1..32 word characters not
// preceded by a word character or "/".
QList<TextSpan> splitSpans(const QString& text, bool withCommands);
// One to three grapheme clusters of emoji (white space counts), no digits, "#" or "*".
bool isJumboEmoji(const QString& text);
// A link without the sentence punctuation that stuck to its end.
QString trimLinkTail(QString link);
// The link points to our server's host or to the public link domain.
bool isOurHost(const QString& link);
// The map-search address for a place; none unless the result is http or https.
std::optional<QUrl> mapSearchAddress(const QString& latitude, const QString& longitude);

class LinkText : public QLabel {
    Q_OBJECT
public:
    using CommandAction = std::function<void(const QString& command)>;
    using InviteAction = std::function<void(const QString& code)>;

    LinkText(const QString& text, const TextStyle& base, const QColor& linkColor, CommandAction onCommand,
             InviteAction onInvite, QWidget* parent = nullptr);

    const QList<TextSpan>& spans() const { return m_spans; }
    // A tap on span i: a command goes to the command action, a link is opened.
    void activate(int span);
    // Tap handling of a link: invite links of our host go to the invite action, others to the browser.
    static void openUrl(const QString& link, const InviteAction& onInvite);

private:
    QString html() const;

    QList<TextSpan> m_spans;
    TextStyle m_base;
    QColor m_linkColor;
    CommandAction m_onCommand;
    InviteAction m_onInvite;
};
