/*
 * Builds the large preview of a shop item as the signed-in user would wear it. The TryOn
 * constructor picks one of three scenes by the item's kind, and each scene sets m_ratio and
 * creates only the layers it needs. No layout holds those layers: resizeEvent places them by hand
 * and tells the scenes apart by which pointers are null, while heightForWidth turns the ratio into
 * a height.
 */
#include "shop/try_on.h"

#include "core/app_state.h"
#include "core/record_readers.h"
#include "shop/shop_card.h"
#include "ui/framed_avatar.h"
#include "ui/shop_media.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace shop {

namespace {

constexpr double kBubbleRadius = 18;
constexpr int kBubblePadH = 14;
constexpr int kBubblePadV = 9;

// The picture's kind ("image", "video"), as the media loader reads it.
std::optional<QString> mediaKindOf(const QJsonObject& item) {
    return records::optionalTextOf(item, "media_kind", textbounds::kName);
}

QFont bubbleFont() {
    return uiFont(14, 500);
}

// Black rising from half the height to 80 % at the bottom, so the white name reads.
class HeaderShade : public QWidget {
public:
    explicit HeaderShade(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Qt pads the area above the gradient's start with the first stop, so the upper half stays
        // clear. At a height of 200, the black has alpha 102 at y = 150, half of the final 204.
        QLinearGradient gradient(QPointF(0, height() * 0.5), QPointF(0, height()));
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor::fromRgba(0xCC000000));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

// ------------------------------------------------------------------ bubble

TryOnBubble::TryOnBubble(const QString& text, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_mine(mine) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

QSize TryOnBubble::sizeHint() const {
    // Rounded up, because a box a fraction too narrow would make paintEvent elide the text.
    // heightForWidth ignores its argument, so -1 serves.
    return QSize(int(std::ceil(textWidth(m_text, bubbleFont()))) + 2 * kBubblePadH, heightForWidth(-1));
}

int TryOnBubble::heightForWidth(int) const {
    return int(std::ceil(lineHeightOf(bubbleFont()))) + 2 * kBubblePadV;
}

void TryOnBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout may hand out the whole column width, so the box is held to what the text needs.
    // With 300 px given and 120 needed, the user's own box starts at x = 180 and the other side's
    // at 0.
    const double w = std::min<double>(width(), sizeHint().width());
    const QRectF box(m_mine ? width() - w : 0, 0, w, height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_mine ? accentColor() : QColor::fromRgba(0xE61C1C24));
    painter.drawRoundedRect(box, kBubbleRadius, kBubbleRadius);
    const QFont font = bubbleFont();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(kBubblePadH, 0, -kBubblePadH, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, box.width() - 2 * kBubblePadH));
}

// ------------------------------------------------------------------ try-on

TryOn::TryOn(const QJsonObject& item, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tryOn"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QString kind = records::textOf(item, "kind", textbounds::kName);
    // An unknown kind also ends in buildHeader, which then shows the user's own header with no
    // effect on it.
    if (kind == QLatin1String("wallpaper"))
        buildWallpaper(item);
    else if (kind == QLatin1String("frame"))
        buildFrame(item);
    else
        buildHeader(item, kind);
}

void TryOn::buildWallpaper(const QJsonObject& item) {
    m_ratio = 0.78;
    m_background = new ShopMedia(records::linkOf(item, "media_url"), mediaKindOf(item),
                                 records::linkOf(item, "preview_url"), false, ShopFit::Cover, this);
    m_bottom = new QWidget(this);
    m_bottom->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(m_bottom);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    // The stretch takes the spare height and pushes the bubbles to the bottom. They are created
    // without a parent; addWidget makes them children of m_bottom.
    column->addStretch(1);
    column->addWidget(new TryOnBubble(QStringLiteral("Смотри, какие обои поставил"), false));
    column->addWidget(new TryOnBubble(QStringLiteral("Вау, где взял?"), true));
    column->addWidget(new TryOnBubble(QStringLiteral("В магазине Quorvane"), false));
}

void TryOn::buildFrame(const QJsonObject& item) {
    m_ratio = 1.25;
    // A missing link becomes an empty url, so the avatar is built either way. m_bottom stays null
    // in this scene, which ends resizeEvent early.
    const QJsonObject frame{{QStringLiteral("url"), records::linkOf(item, "media_url").value_or(QString())}};
    m_framed = new FramedAvatar(makeMyAvatar(120), 120, frame);
    m_background = new DarkStage(m_framed, this);
}

void TryOn::buildHeader(const QJsonObject& item, const QString& kind) {
    m_ratio = 1;
    const AppState& state = appState();
    const bool cover = kind == QLatin1String("cover");
    // Only a cover item replaces the header's picture; other kinds keep the user's present cover.
    // A null or empty address falls back to the dark stage.
    const std::optional<QString> address = cover ? records::linkOf(item, "media_url") : state.coverUrl();
    const std::optional<QString> coverKind = cover ? mediaKindOf(item) : state.coverKind();
    if (address && !address->isEmpty())
        m_background = new ShopMedia(address, coverKind, records::linkOf(item, "preview_url"), false,
                                     ShopFit::Cover, this);
    else
        m_background = new DarkStage(nullptr, this);
    if (kind == QLatin1String("effect")) {
        m_effect = new ProfileFxOverlay(
            QJsonObject{{QStringLiteral("url"), records::linkOf(item, "media_url").value_or(QString())}},
            this);
    }
    // Later siblings lie on top, so the order of creation is background, effect, shade, name row.
    // Created before the effect, the shade would no longer darken it.
    m_shade = new HeaderShade(this);

    m_bottom = new QWidget(this);
    auto* row = new QHBoxLayout(m_bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QJsonObject worn = state.frame().value_or(QJsonObject());
    m_framed = new FramedAvatar(makeMyAvatar(58), 58, worn);
    row->addWidget(m_framed, 0, Qt::AlignVCenter);
    // m_gap is the whole distance from avatar to name. With a frame overhanging by 8, only 12 px
    // are added to reach 20.
    m_gap = m_framed->hasFrame() ? 20 : 12;
    // The frame's own overhang already stands between the avatar and the name.
    row->addSpacing(std::max(0, m_gap - m_framed->overhang()));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_name = state.nameOrUsername();
    auto* name =
        new TextLabel(m_name, TextLook{.size = 20, .weight = 800, .role = TextRole::White, .maxLines = 1});
    name->setObjectName(QStringLiteral("tryOnName"));
    auto* hint =
        new TextLabel(QStringLiteral("так увидят твой профиль"),
                      TextLook{.size = 13, .weight = 500, .color = withAlpha(Qt::white, 0.7), .maxLines = 1});
    hint->setObjectName(QStringLiteral("tryOnHint"));
    column->addWidget(name);
    column->addWidget(hint);
    row->addLayout(column, 1);
}

QList<TryOnBubble*> TryOn::bubbles() const {
    return findChildren<TryOnBubble*>();
}

int TryOn::heightForWidth(int width) const {
    // At a width of 360 a wallpaper is 462 high, a frame 288 and a header 360.
    return int(std::lround(width / m_ratio));
}

QSize TryOn::sizeHint() const {
    return QSize(360, heightForWidth(360));
}

void TryOn::resizeEvent(QResizeEvent*) {
    if (m_background) m_background->setGeometry(rect());
    if (m_effect) m_effect->setGeometry(rect());
    if (m_shade) m_shade->setGeometry(rect());
    if (!m_bottom) return;
    // Only the header scene has a shade. Its row keeps 16 px from the sides and bottom: in a 360
    // square, a row 60 high goes to y = 284 and is 328 wide. The wallpaper's column takes the full
    // area and relies on its own margins.
    if (m_shade) {
        const int h = m_bottom->sizeHint().height();
        m_bottom->setGeometry(16, height() - 16 - h, width() - 32, h);
    } else {
        m_bottom->setGeometry(rect());
    }
}

} // namespace shop
