// Message text with tappable links and bot commands. The spans are cut from the plain text and every
// piece is escaped before it is shown, so markup written into a message is shown as typed.
#pragma once

#include "ui/emoji_slots.h"
#include "ui/theme.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// A link without the sentence punctuation, or the ellipsis of a cut text, that stuck to its end.
QString trimLinkTail(QString link);
// The link points to our server's host or to the public link domain.
bool isOurHost(const QString& link);
// The map-search address for a place; none unless the result is http or https.
std::optional<QUrl> mapSearchAddress(const QString& latitude, const QString& longitude);

// Painted rather than a rich-text label: a label parses markup into a document for every message, which
// is most of what building a row costs while a long conversation scrolls.
class LinkText : public QWidget {
    Q_OBJECT
public:
    using CommandAction = std::function<void(const QString& command)>;
    using InviteAction = std::function<void(const QString& code)>;

    LinkText(const QString& text, const TextStyle& base, const QColor& linkColor, CommandAction onCommand,
             InviteAction onInvite, QWidget* parent = nullptr);
    ~LinkText() override;

    // What is laid out: the message's text bounded to textbounds::kMessage; the whole text is the caller's.
    const QString& text() const { return m_text; }
    // The message's text was longer than what is laid out.
    bool cut() const { return m_cut; }
    const QList<TextSpan>& spans() const { return m_spans; }
    // A tap on span i: a command goes to the command action, a link is opened.
    void activate(int span);
    // Tap handling of a link: invite links of our host go to the invite action, others to the browser.
    static void openUrl(const QString& link, const InviteAction& onInvite);

    // The tappable span under a point, or -1.
    int spanAt(const QPointF& point) const;
    // Where span i starts, on its first line.
    QRectF spanRect(int span) const;
    QFont spanFont(int span) const;

    // Longer texts are not measured unwrapped (their size hint is this wide) nor laid out whole: their
    // lines are found word by word and each line is laid out when it is first shown.
    static constexpr int kMeasuredLength = 2000;
    static constexpr int kUnmeasuredWidth = 100000;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Laid;
    struct LineAt;
    // The text laid out at a width; the last three widths are kept (unwrapped, measured, shown).
    const Laid& laidAt(double width) const;
    QList<QRect> underlinesOn(const LineAt& line) const;
    const QList<QTextLayout::FormatRange>& formats() const;

    QString m_text;
    bool m_cut = false;
    QList<TextSpan> m_spans;
    QList<int> m_starts; // where each span begins in the text
    EmojiSlots m_emoji;  // positions in the layout are those of its laid-out text
    TextStyle m_base;
    QColor m_linkColor;
    CommandAction m_onCommand;
    InviteAction m_onInvite;
    mutable std::vector<std::unique_ptr<Laid>> m_laid;
    mutable std::optional<QList<QTextLayout::FormatRange>> m_formats;
    mutable double m_naturalWidth = -1;
    int m_pressed = -1;
};
