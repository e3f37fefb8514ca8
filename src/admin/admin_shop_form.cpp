/*
 * Builds the parts of the shop editors' forms: media box, labelled field, date row and switch row.
 * The date row only reports presses; its owner answers by calling setTime(), which updates the
 * text and the clear button together. The media frame replaces its child when the inputs of
 * setMedia() change, and place() fits child and hint to the frame after that and on each resize.
 */
#include "admin/admin_shop_form.h"

#include "admin/admin_shop_dates.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/shop_media.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr double kFrameRadius = 18;
}

ShopMediaFrame::ShopMediaFrame(double ratio, QWidget* parent)
    : QWidget(parent)
    , m_ratio(ratio)
    , m_hint(new TextLabel(QString(),
                           TextLook{.size = 13.5,
                                    .weight = 500,
                                    .color = QColor(255, 255, 255, 178),
                                    .height = 1.3,
                                    .align = Qt::AlignCenter},
                           this)) {
    setObjectName(QStringLiteral("shopMediaFrame"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ShopMediaFrame::setMedia(const std::optional<QString>& url, const QString& kind,
                              const std::optional<QString>& preview, bool cover, const QString& hint) {
    m_hint->setText(hint);
    const bool hasMedia = url && !url->isEmpty();
    // A repeated call with equal inputs keeps the existing child instead of building the media
    // anew. While the hint shows, m_media is null, so this is false and the branch runs; deleting
    // null does nothing.
    const bool same = m_media && m_url == url && m_kind == kind && m_preview == preview && m_cover == cover;
    if (!same) {
        delete m_media;
        m_media = nullptr;
        if (hasMedia) {
            m_media =
                new ShopMedia(url, kind, preview, false, cover ? ShopFit::Cover : ShopFit::Contain, this);
            m_media->setObjectName(QStringLiteral("shopMedia"));
            // A child created after its parent became visible stays hidden until it is shown
            // explicitly.
            m_media->show();
        }
    }
    m_url = url;
    m_kind = kind;
    m_preview = preview;
    m_cover = cover;
    m_hint->setVisible(!m_media);
    // A new child has no geometry or mask yet, and no resize event needs to follow this call, so
    // it is placed here.
    place();
}

void ShopMediaFrame::setRatio(double ratio) {
    if (qFuzzyCompare(ratio, m_ratio)) return;
    m_ratio = ratio;
    // Makes the parent layout ask for the size again, so that heightForWidth() is read with the
    // new ratio.
    updateGeometry();
}

QString ShopMediaFrame::hint() const {
    return m_hint->text();
}

int ShopMediaFrame::heightForWidth(int width) const {
    // The ratio is width over height and must be above zero. The fraction is dropped: a width of
    // 320 at ratio 3 gives 106.
    return int(width / m_ratio);
}

QSize ShopMediaFrame::sizeHint() const {
    return QSize(320, heightForWidth(320));
}

void ShopMediaFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), kFrameRadius, kFrameRadius);
}

void ShopMediaFrame::resizeEvent(QResizeEvent*) {
    place();
}

void ShopMediaFrame::place() {
    m_hint->setGeometry(rect().adjusted(20, 0, -20, 0));
    if (!m_media) return;
    m_media->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kFrameRadius, kFrameRadius);
    // The media fills the frame's whole rectangle and would cover its round corners; the mask cuts
    // it to the same outline that paintEvent() draws. It depends on the size, so it is rebuilt
    // with the geometry.
    m_media->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

ShopFormField::ShopFormField(const QString& label, const QString& text, const QString& hint, int lines,
                             std::optional<KeyboardKind> keyboard, QWidget* parent)
    : QWidget(parent)
    , m_label(label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(6);
    column->addWidget(new TextLabel(label, TextLook{.size = 13, .weight = 600, .role = TextRole::Subtle}));
    AppTextField::Options options;
    options.maxLines = lines;
    // A keyboard given by the caller wins; otherwise more than one line selects the multiline
    // keyboard and a single line the text one.
    options.keyboard = keyboard ? keyboard : (lines > 1 ? KeyboardKind::Multiline : KeyboardKind::Text);
    m_field = new AppTextField(hint, options);
    m_field->setText(text);
    column->addWidget(m_field);
}

ShopDateRow::ShopDateRow(const QString& label, const QString& emptyText, bool clearable, QWidget* parent)
    : ListRow(parent)
    , m_empty(emptyText) {
    setTitle(label);
    setPadding(4, 6);
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Without clearing, m_clear stays null, which setTime() and users of clearButton() have to
    // allow for.
    if (clearable) {
        m_clear = new IconButton(
            bold(icons::x), [this] { Q_EMIT cleared(); }, 18);
        m_clear->setObjectName(QStringLiteral("clearDate"));
        row->addWidget(m_clear);
    }
    m_choose =
        new DialogAction(QStringLiteral("Выбрать"), TextRole::Accent, [this] { Q_EMIT chooseRequested(); });
    m_choose->setObjectName(QStringLiteral("chooseDate"));
    row->addWidget(m_choose);
    setTrailing(trailing);
    // Starts the row in its unset state: the empty text shows and the clear button, if there is
    // one, is hidden.
    setTime(std::nullopt);
}

void ShopDateRow::setTime(const std::optional<QDateTime>& time) {
    m_time = time;
    // Only absence selects the empty text. A time that is present but invalid shows the "—" of
    // dt() and keeps the clear button.
    setSubtitle(time ? admin_shop::dt(time) : m_empty);
    if (m_clear) m_clear->setVisible(bool(time));
}

SwitchTile* shopSwitchRow(const QString& title, bool value, std::function<void(bool)> onChange) {
    // The row shows what it was asked for at once; the owner keeps the value.
    auto holder = std::make_shared<QPointer<SwitchTile>>();
    // The callback needs the row, which does not exist until this constructor returns. It
    // therefore shares a holder that is filled right afterwards; the QPointer in it turns null
    // when the row is destroyed.
    auto* row = new SwitchTile(bold(icons::x), title, QString(), value,
                               [holder, onChange = std::move(onChange)](bool on) {
                                   // The switch moves before the owner is told, so an owner that
                                   // refuses the change can set the old value back from within
                                   // onChange.
                                   if (*holder) (*holder)->setValue(on);
                                   onChange(on);
                               });
    *holder = row;
    // The icon passed to the constructor is only a filler; removing the leading part gives the row
    // without an icon.
    row->setLeading(std::nullopt);
    row->setPadding(4, 4);
    return row;
}
