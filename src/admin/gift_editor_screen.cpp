/*
 * Builds the page that creates or edits one shop gift and sends it to the server. Members hold the
 * choices and text fields hold the typed values; each setter stores its value and calls refresh(),
 * which redraws the page from them. preview() turns that state into the gift to draw, body() into
 * the JSON to save. The constructor loads the gift, builds the page and keeps the first body(),
 * against which leave() looks for unsaved edits. Saving, deleting and picture steps are
 * coroutines, so they check that the page still exists before touching it after a wait.
 */
#include "admin/gift_editor_screen.h"

#include "admin/admin_common.h"
#include "admin/gifts_tab.h"
#include "admin/upload_bar.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "gifts/gift_art.h"
#include "gifts/gift_image.h"
#include "gifts/gift_record.h"
#include "gifts/gift_style.h"
#include "shop/shop_controls.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/wrap_row.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr Glyph kEditorDeleteIcon = bold(icons::trash);
constexpr QRgb kEditorRed = 0xFFF43F5E;
constexpr Glyph kEditorPriceIcon = fill(icons::sparkle);
constexpr Glyph kEditorEditionIcon = bold(icons::stack);
constexpr Glyph kEditorActiveIcon = bold(icons::storefront);
constexpr Glyph kEditorSaveIcon = bold(icons::check);
constexpr Glyph kEditorUploadIcon = bold(icons::uploadSimple);
constexpr Glyph kEditorCutIcon = bold(icons::eraser);
constexpr Glyph kEditorStartIcon = bold(icons::calendarBlank);
constexpr Glyph kEditorEndIcon = bold(icons::hourglassMedium);
constexpr double kEditorMaxWidth = 720;
// Tile and strip sizes derive from this: a backdrop tile is 64 + 16 = 80 wide and 64 + 34 = 98
// tall, and buildBackdrops() gives the strip the same 98.
constexpr double kBackdropArt = 64;
// Replaces a blank emoji in both preview() and body(). applyHoliday() also reads it as "not chosen
// yet" and overwrites it.
const QString kDefaultEmoji = QStringLiteral("🎁");

// Accepts a null field because the ID field is created for a new gift alone, while body() asks for
// its text in both cases; preview() also runs once before that field is built.
QString editorTrimmed(const AppTextField* field) {
    return field ? field->text().trimmed() : QString();
}

// Empties a holder and puts the content in.
void editorFill(QWidget* holder, QWidget* content) {
    // The cast is unchecked: a holder has to come from editorHolder() or carry a QVBoxLayout of
    // its own.
    auto* box = static_cast<QVBoxLayout*>(holder->layout());
    while (QLayoutItem* item = box->takeAt(0)) {
        // Out of the page at once, deleted once the tap that may have led here is over.
        if (QWidget* old = item->widget()) {
            old->hide();
            // Without a parent the old content is no longer found by findChild() on the page,
            // where its replacement carries the same object names.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete the widget
        // inside, which is why the widget is dealt with separately above.
        delete item;
    }
    box->addWidget(content);
    content->show();
}

// An empty, marginless box that stays on the page while editorFill() swaps its content. build()
// creates these in their final places, and refresh() fills them.
QWidget* editorHolder(const QString& name) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    return holder;
}

QWidget* editorCaption(const QString& text) {
    auto* label = new SectionLabel(text);
    return label;
}

// The card of the preview: the rarity's colour fading into the card colour.
class PreviewCard : public QWidget {
public:
    // Assigning this does not repaint; refresh() sets it and then calls update() on the card.
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, giftAt(tint, 0.28));
        fade.setColorAt(1, cardColor());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 26, 26);
        // The plain card colour goes down first, so that wherever the tint is see-through the card
        // shows and not the page behind it.
        p.fillPath(path, cardColor());
        p.fillPath(path, fade);
    }
};

// A rarity's tile: its label in its colour over its caption; filled and bordered when chosen.
class RarityTile : public Pressable {
public:
    // The chosen state is fixed at construction. A change of rarity makes refresh() build a new
    // set of tiles, so there is no setter to keep in step.
    RarityTile(const QString& key, bool chosen, std::function<void()> onTap)
        : m_key(key)
        , m_chosen(chosen) {
        setObjectName(QStringLiteral("giftRarity-") + key);
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setFixedSize(156, 58);
    }
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = rarityColor(m_key);
        // The border is stroked along the middle of this edge. A 1.5 pen reaches 0.75 outwards, so
        // an inset of 1 keeps it from being clipped by the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(m_chosen ? QPen(color, 1.5) : QPen(hairline(), 1));
        p.setBrush(m_chosen ? giftAt(color, 0.18) : cardColor());
        p.drawRoundedRect(box, 16, 16);
        p.setFont(uiFont(14, 800));
        p.setPen(color);
        // The tile is 58 high and the box 56, which gives two bands of 20: the label from 9 to 29
        // and the caption below from 29 to 49.
        p.drawText(box.adjusted(12, 8, -8, -box.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   rarityName(m_key));
        p.setFont(uiFont(11.5, 500));
        p.setPen(subtleText());
        p.drawText(box.adjusted(12, box.height() / 2, -8, -8), Qt::AlignLeft | Qt::AlignVCenter,
                   GiftEditorScreen::rarityCaption(m_key));
    }

private:
    QString m_key;
    bool m_chosen;
};

// A backdrop's tile: the preview in that backdrop alone, still, and its label.
class BackdropTile : public Pressable {
public:
    // Unlike the rarity tiles, these live as long as the strip and are updated through set(), so a
    // refresh does not rebuild each small artwork.
    BackdropTile(const GiftStyleOpt& option, std::function<void()> onTap)
        : m_label(option.label) {
        setObjectName(QStringLiteral("giftBackdrop-") + option.key);
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setFixedSize(int(kBackdropArt) + 16, int(kBackdropArt) + 34);
        // Starts with an empty gift; the real look arrives with the first set(), which refresh()
        // calls at the end of build().
        m_art = new GiftArt(QJsonObject(), kBackdropArt, false, std::nullopt, this);
        // Lets a tap on the artwork fall through to the tile, which holds the tap action.
        m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_art->move(8, 4);
    }
    void set(const QJsonObject& look, bool chosen) {
        m_art->setGift(look);
        m_chosen = chosen;
        update();
    }
    bool chosen() const { return m_chosen; }
    GiftArt* art() const { return m_art; }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_chosen) {
            p.setPen(QPen(accentColor(), 2));
            p.setBrush(Qt::NoBrush);
            // The art sits at 8, 4 and is 64 wide, so this 68-pixel frame at 6, 2 runs 2 pixels
            // outside it on each side. The 2-pixel pen reaches 1 inwards and leaves the art
            // uncovered.
            p.drawRoundedRect(QRectF(6, 2, kBackdropArt + 4, kBackdropArt + 4), 18, 18);
        }
        p.setFont(uiFont(11.5, m_chosen ? 700 : 500));
        p.setPen(m_chosen ? accentColor() : subtleText());
        const QRectF label(0, kBackdropArt + 10, width(), 20);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideRight, width()));
    }

private:
    QString m_label;
    GiftArt* m_art;
    bool m_chosen = false;
};

// A colour preset: a small circle of its two colours and the label on a pill.
class ColorPill : public Pressable {
public:
    ColorPill(const GiftColorPreset& preset, bool chosen, std::function<void()> onTap)
        : m_preset(preset)
        , m_chosen(chosen) {
        setObjectName(QStringLiteral("giftColor-") + preset.label);
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        // Must agree with paintEvent(): the text starts at 10 + 18 + 8 = 36 and its rectangle is
        // the pill's width less 40. Adding 48 therefore leaves 8 spare pixels, which also cover
        // the fraction lost in the cast to int.
        setFixedSize(int(textWidth(preset.label, uiFont(13, 600))) + 48, 34);
    }
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(m_chosen ? QPen(accentColor(), 2) : Qt::NoPen);
        p.setBrush(cardColor());
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QRectF dot(10, (height() - 18) / 2.0, 18, 18);
        QLinearGradient fill(dot.topLeft(), dot.bottomRight());
        // value() returns an empty string for a missing position, so a short colour list cannot
        // read out of range here.
        if (m_preset.colors) {
            fill.setColorAt(0, hexColor(m_preset.colors->value(0)));
            fill.setColorAt(1, hexColor(m_preset.colors->value(1)));
        } else {
            fill.setColorAt(0, accentColor());
            fill.setColorAt(1, giftLighten(accentColor(), 0.13));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(dot);
        p.setFont(uiFont(13, 600));
        p.setPen(Theme::current().onSurface);
        p.drawText(QRectF(dot.right() + 8, 0, width() - dot.right() - 12, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_preset.label);
    }

private:
    GiftColorPreset m_preset;
    bool m_chosen;
};

// The square behind the picture, in the page colour of the theme shown.
class PicturePlate : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::current().background);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// Wraps the items into a named row. Rarity tiles and colour pills arrive with a fixed size; the
// chips and text buttons have to be resized before the row takes them, as it does not size them
// itself.
QWidget* chipsRow(const QList<QWidget*>& chips, const QString& name) {
    // The row keeps its items' sizes: chips and text buttons take their own.
    for (QWidget* chip : chips)
        if (qobject_cast<shop::Chip*>(chip) || qobject_cast<DialogAction*>(chip))
            chip->resize(chip->sizeHint());
    auto* row = new WrapRow(chips, 8, nullptr, WrapRow::Align::Start);
    row->setObjectName(name);
    return row;
}

} // namespace

// The order here is the order of the tiles, and the keys are the values sent to the server as the
// rarity.
const QStringList& GiftEditorScreen::rarityKeys() {
    static const QStringList keys{QStringLiteral("common"), QStringLiteral("rare"), QStringLiteral("epic"),
                                  QStringLiteral("legendary")};
    return keys;
}

// Any key other than the three tested, an unknown one included, gets the caption of the common
// rarity.
QString GiftEditorScreen::rarityCaption(const QString& rarity) {
    if (rarity == QStringLiteral("rare")) return QStringLiteral("градиент и искры");
    if (rarity == QStringLiteral("epic")) return QStringLiteral("анимация и орбита");
    if (rarity == QStringLiteral("legendary")) return QStringLiteral("золото и сияние");
    return QStringLiteral("спокойная плашка");
}

// m_isNew tests the member and not the parameter, which has been moved from by then. That requires
// m_gift to be declared before m_isNew in the class, since members are initialised in that order.
GiftEditorScreen::GiftEditorScreen(std::optional<QJsonObject> gift, QWidget* parent)
    : Page(parent)
    , m_gift(std::move(gift))
    , m_isNew(!m_gift) {
    setObjectName(QStringLiteral("giftEditor"));
    const QJsonObject g = m_gift.value_or(QJsonObject());
    const QString rarity = records::textOf(g, "rarity", textbounds::kName);
    // A gift without a readable rarity counts as common. An unknown but non-empty one is kept, and
    // body() sends it back until another is picked.
    m_rarity = rarity.isEmpty() ? QStringLiteral("common") : rarity;
    const QJsonValue supply = g.value(QStringLiteral("supply"));
    // An absent supply and a null one both mean an unlimited gift; any other value switches the
    // limit on, even one that does not read as a number.
    m_limited = !supply.isUndefined() && !supply.isNull();
    const QString image = admin::linkOf(g, "image_url");
    if (!image.isEmpty()) m_image = image;
    const QJsonValue colors = g.value(QStringLiteral("colors"));
    // Without an array m_colors stays empty, which is the automatic choice. An array sets it even
    // when it has no usable texts, so an empty list and no list are different states and
    // giftSameColors() tells them apart.
    if (colors.isArray()) {
        QStringList texts;
        for (const QJsonValue& value : colors.toArray())
            if (value.isString()) texts.append(records::textOf(value, textbounds::kName));
        m_colors = texts;
    }
    m_from = parseServerTime(g.value(QStringLiteral("sale_from")));
    m_until = parseServerTime(g.value(QStringLiteral("sale_until")));
    const QJsonValue active = g.value(QStringLiteral("active"));
    // Off for an explicit false alone; a missing or odd value leaves the gift switched on.
    m_active = !(active.isBool() && !active.toBool());
    if (m_isNew) {
        // A new gift starts from the default look of its rarity, whereas a stored one with a
        // missing key gets "auto" for that key, so opening it does not give it a look it did not
        // have.
        const GiftStyle style = giftDefaultStyle(m_rarity);
        m_bg = style.bg;
        m_fx = style.fx;
        m_anim = style.anim;
    } else {
        const auto key = [&g](const char* name) {
            const QString value = records::textOf(g, name, textbounds::kName);
            return value.isEmpty() ? QStringLiteral("auto") : value;
        };
        m_bg = key("bg");
        m_fx = key("fx");
        m_anim = key("anim");
    }
    build();
    // Has to follow build(), because body() reads the text fields. The fields already hold their
    // defaults here, so the 50 put in for a missing price does not count as an edit in leave().
    m_opened = body();
}

GiftEditorScreen::~GiftEditorScreen() = default;

void GiftEditorScreen::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    // The date chips keep the time of the refresh that built them, so a changed clock needs a new
    // set.
    refresh();
}

// Zero for a new gift. For a stored one, the count decides whether the page speaks of deleting it
// or of withdrawing it from sale.
qint64 GiftEditorScreen::sold() const {
    return m_gift ? admin::whole(*m_gift, "sold") : 0;
}

// ---------------------------------------------------------------- the page

void GiftEditorScreen::build() {
    // The fields are created before the sections because buildPreview() already calls preview(),
    // which reads them, and the cards below place them. While m_save is unset refresh() returns at
    // once, so an edit callback during building does not touch widgets that do not exist yet.
    const QJsonObject g = m_gift.value_or(QJsonObject());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!m_isNew) {
        QPointer<GiftEditorScreen> self(this);
        // Created for a stored gift alone. The tap starts a coroutine through a QPointer, which is
        // tested both at the tap and when the coroutine begins, as the page may be gone by either
        // moment.
        m_delete = new IconButton(kEditorDeleteIcon, [self] {
            if (!self) return;
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await self->remove();
            });
        });
        m_delete->setObjectName(QStringLiteral("giftDelete"));
        m_delete->setColor(QColor::fromRgba(kEditorRed));
        m_delete->setToolTip(sold() < 1 ? QStringLiteral("Удалить") : QStringLiteral("Снять с продажи"));
    }
    QWidget* bar =
        makePageBar(this, m_isNew ? QStringLiteral("Новый подарок") : QStringLiteral("Подарок"), m_delete);
    // Back asks first when something was changed: the edits live only on this page.
    if (auto* back = bar->findChild<IconButton*>(QStringLiteral("backButton"))) {
        // The button is looked up by the name the page bar gives it. Without a match the bar's own
        // back action stays and leave() is not asked.
        QPointer<GiftEditorScreen> self(this);
        back->setTapAction([self] {
            if (!self) return;
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await self->leave();
            });
        });
    }
    outer->addWidget(bar);
    QScrollArea* area = nullptr;
    // The room at the end keeps the save button above the message bar that tells a form's errors.
    QVBoxLayout* scrollColumn = addScrollColumn(outer, QMargins(16, 8, 16, admin::toastClearance()), &area);
    area->setObjectName(QStringLiteral("giftEditorScroll"));
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    auto* body = new QWidget;
    body->setMaximumWidth(int(kEditorMaxWidth));
    // With stretches of 1, 100 and 1 the content takes nearly the whole width of a narrow page.
    // Once it reaches its maximum of 720, the two outer stretches share the rest equally and
    // centre it.
    centre->addWidget(body, 100);
    centre->addStretch(1);
    scrollColumn->addLayout(centre);
    scrollColumn->addStretch(1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Runs on each edit. The text fields are placed directly in the page and not in a holder that
    // editorFill() empties; a field inside one would be replaced while someone types in it.
    const auto onEdit = [this](const QString&) { refresh(); };
    m_title = new AppTextField(QStringLiteral("Название, например «Тыква»"),
                               {.maxLength = 64, .onChange = onEdit, .backgroundFill = true});
    m_title->setObjectName(QStringLiteral("giftTitle"));
    m_title->setText(records::textOf(g, "title", textbounds::kName));
    m_emoji = new AppTextField(QStringLiteral("Эмодзи"),
                               {.maxLength = 8, .onChange = onEdit, .backgroundFill = true});
    m_emoji->setObjectName(QStringLiteral("giftEmoji"));
    const QJsonValue emoji = g.value(QStringLiteral("emoji"));
    // A stored emoji is shown as it is, even when it is an empty text; the default goes in when
    // there is no text value at all.
    m_emoji->setText(emoji.isString() ? records::textOf(emoji, textbounds::kName) : kDefaultEmoji);
    m_price = new AppTextField(QStringLiteral("Цена в коинах"), {.prefixIcon = kEditorPriceIcon,
                                                                 .keyboard = KeyboardKind::Number,
                                                                 .onChange = onEdit,
                                                                 .backgroundFill = true});
    m_price->setObjectName(QStringLiteral("giftPrice"));
    const std::optional<qint64> price = admin::optionalWhole(g, "price");
    m_price->setText(price ? QString::number(*price) : QStringLiteral("50"));
    m_supply = new AppTextField(QStringLiteral("Сколько штук всего"), {.prefixIcon = kEditorEditionIcon,
                                                                       .keyboard = KeyboardKind::Number,
                                                                       .onChange = onEdit,
                                                                       .backgroundFill = true});
    m_supply->setObjectName(QStringLiteral("giftSupply"));
    const std::optional<qint64> supply = admin::optionalWhole(g, "supply");
    // The field is filled for an unlimited gift too, so switching the limit on shows 1000 at once.
    // Until then body() ignores the text and sends null.
    m_supply->setText(supply ? QString::number(*supply) : QStringLiteral("1000"));
    // refresh() decides whether this field is visible. Hiding it leaves the text in place, and
    // body() still sends it.
    m_symbol = new AppTextField(
        QStringLiteral("Символ для эффекта/узора: 🦇 👻 ❄️ 🌸 ⭐"),
        {.maxLength = 8, .onChange = onEdit});
    m_symbol->setObjectName(QStringLiteral("giftSymbol"));
    m_symbol->setText(records::textOf(g, "symbol", textbounds::kName));

    // 1. The preview.
    column->addWidget(buildPreview());

    // 2. Holiday presets, for a new gift.
    if (m_isNew) {
        column->addWidget(editorCaption(QStringLiteral("Шаблон праздника")));
        QList<QWidget*> chips;
        for (const GiftHoliday& holiday : giftHolidays()) {
            auto* chip = new shop::Chip(holiday.emoji + QLatin1Char(' ') + holiday.name, false,
                                        [this, holiday] { applyHoliday(holiday); });
            chip->setObjectName(QStringLiteral("giftHoliday-") + holiday.name);
            chips.append(chip);
        }
        column->addWidget(chipsRow(chips, QStringLiteral("giftHolidays")));
    }

    // 3. Looks: picture, emoji and title.
    column->addWidget(editorCaption(QStringLiteral("Внешний вид")));
    auto* texts = new QWidget;
    auto* textsRow = new QHBoxLayout(texts);
    textsRow->setContentsMargins(14, 4, 14, 14);
    textsRow->setSpacing(10);
    m_emoji->setFixedWidth(96);
    textsRow->addWidget(m_emoji);
    textsRow->addWidget(m_title, 1);
    column->addWidget(new SectionCard({buildPictureRow(), texts}));

    // 4. Rarity.
    column->addWidget(editorCaption(QStringLiteral("Редкость")));
    // Stays empty until the refresh() at the end of build(), like the effect, motion, colour and
    // sale holders.
    m_rarityBox = editorHolder(QStringLiteral("giftRarities"));
    column->addWidget(m_rarityBox);

    // 5. Backdrop, effect, symbol, motion, colour.
    column->addWidget(editorCaption(QStringLiteral("Фон")));
    column->addWidget(buildBackdrops());
    column->addWidget(editorCaption(QStringLiteral("Эффект")));
    m_effectBox = editorHolder(QStringLiteral("giftEffects"));
    column->addWidget(m_effectBox);
    column->addWidget(m_symbol);
    column->addWidget(editorCaption(QStringLiteral("Анимация")));
    m_motionBox = editorHolder(QStringLiteral("giftMotions"));
    column->addWidget(m_motionBox);
    column->addWidget(
        new TextLabel(QStringLiteral("«Классика» — прежний вид по редкости. Превью сверху — как увидят все."),
                      {.size = 12.5, .role = TextRole::Subtle}));
    // Caption and pills share one widget so that refresh() can hide them together.
    m_colorSection = new QWidget;
    m_colorSection->setObjectName(QStringLiteral("giftColorSection"));
    auto* colorColumn = new QVBoxLayout(m_colorSection);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(8);
    colorColumn->addWidget(editorCaption(QStringLiteral("Цвет")));
    m_colorBox = editorHolder(QStringLiteral("giftColors"));
    colorColumn->addWidget(m_colorBox);
    column->addWidget(m_colorSection);

    // 6. Price and edition.
    column->addWidget(editorCaption(QStringLiteral("Цена и тираж")));
    column->addWidget(buildPriceCard());

    // 7. Sale window and the switch.
    column->addWidget(editorCaption(QStringLiteral("Когда продаётся")));
    column->addWidget(buildSaleCard());

    // 8. Identifier.
    column->addWidget(buildIdSection());

    // 9. Save.
    m_save = new PrimaryButton(m_isNew ? QStringLiteral("Добавить в магазин") : QStringLiteral("Сохранить"));
    m_save->setObjectName(QStringLiteral("giftSave"));
    m_save->setIcon(kEditorSaveIcon);
    column->addSpacing(8);
    column->addWidget(m_save);
    // The first pass that does any work: m_save now exists, so the guard in refresh() lets it
    // through and the empty holders get their content.
    refresh();
}

// The artwork has to stay a direct child of this card, because refresh() reaches the card through
// the artwork's parentWidget() and casts it to PreviewCard without a check. An extra wrapper
// between them would break that cast.
QWidget* GiftEditorScreen::buildPreview() {
    auto* card = new PreviewCard;
    card->setObjectName(QStringLiteral("giftPreview"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(10);
    m_previewArt = new GiftArt(preview(), 120, true);
    m_previewArt->setObjectName(QStringLiteral("giftPreviewArt"));
    column->addWidget(m_previewArt, 0, Qt::AlignHCenter);
    m_previewTexts = editorHolder(QStringLiteral("giftPreviewTexts"));
    column->addWidget(m_previewTexts);
    return card;
}

QWidget* GiftEditorScreen::buildPictureRow() {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(14, 14, 14, 6);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    m_pictureBox = editorHolder(QStringLiteral("giftPicture"));
    // Fits the plate that refresh() puts in: a 56-pixel picture with margins of 8 on both sides
    // makes 72.
    m_pictureBox->setFixedSize(72, 72);
    line->addWidget(m_pictureBox, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new TextLabel(QStringLiteral("Картинка"), {.size = 15, .weight = 700}));
    right->addWidget(new TextLabel(
        QStringLiteral("Можно прямо из генератора картинок — белый фон уберётся сам. Без картинки — эмодзи."),
        {.size = 12.5, .role = TextRole::Subtle}));
    // No member points to this holder; refresh() finds it by this name. Renaming it in one place
    // would leave the buttons out without any error.
    auto* buttons = editorHolder(QStringLiteral("giftPictureButtons"));
    buttons->setProperty("buttons", true);
    right->addWidget(buttons);
    auto* removeRow = new QHBoxLayout;
    removeRow->setSpacing(8);
    auto* toggle = new ToggleSwitch(m_removeBg);
    toggle->setObjectName(QStringLiteral("giftRemoveBg"));
    connect(toggle, &ToggleSwitch::flipped, this, [this, toggle](bool value) {
        // Read when an upload starts, so flipping the switch during one affects the next. It is
        // not part of body(), so it does not count as an unsaved edit, and no refresh is needed.
        m_removeBg = value;
        toggle->setValue(value);
    });
    removeRow->addWidget(toggle);
    removeRow->addWidget(
        new TextLabel(QStringLiteral("убирать фон при загрузке"), {.size = 12.5, .role = TextRole::Subtle}),
        1);
    right->addLayout(removeRow);
    line->addLayout(right, 1);
    column->addLayout(line);
    m_uploadBar = new UploadBar;
    m_uploadBar->setObjectName(QStringLiteral("giftUploadBar"));
    // pickImage() shows the bar for the length of an upload; cutExisting() leaves it hidden and
    // has the spinner alone.
    m_uploadBar->hide();
    column->addWidget(m_uploadBar);
    return row;
}

QWidget* GiftEditorScreen::buildBackdrops() {
    m_backdropTiles.clear();
    const QList<GiftStyleOpt>& options = giftBackdropOpts();
    // The strip makes its tiles through this function. They are remembered in the order they are
    // made, and refresh() pairs tile i with option i, so the strip has to ask for them from 0
    // upwards.
    auto* strip = new ChoiceStrip(kBackdropArt + 34, int(options.size()), [this, options](int index) {
        const QString key = options.at(index).key;
        auto* tile = new BackdropTile(options.at(index), [this, key] { setBackdrop(key); });
        m_backdropTiles.append(tile);
        return tile;
    });
    strip->setObjectName(QStringLiteral("giftBackdrops"));
    return strip;
}

QWidget* GiftEditorScreen::buildPriceCard() {
    auto* priceRow = new QWidget;
    auto* priceBox = new QVBoxLayout(priceRow);
    priceBox->setContentsMargins(14, 14, 14, 8);
    priceBox->addWidget(m_price);
    const qint64 bought = sold();
    m_limitedTile =
        new SwitchTile(kEditorEditionIcon, QStringLiteral("Лимитированный"),
                       bought < 1 ? QStringLiteral("у каждого купленного будет свой номер: №1, №2…")
                                  : QStringLiteral("уже куплено ") + QString::number(bought),
                       m_limited, [this](bool value) { setLimited(value); });
    m_limitedTile->setObjectName(QStringLiteral("giftLimited"));
    // refresh() finds this row by name and shows it while the gift is limited. The row is hidden
    // rather than removed, which keeps the typed number.
    auto* supplyRow = new QWidget;
    supplyRow->setObjectName(QStringLiteral("giftSupplyRow"));
    auto* supplyBox = new QVBoxLayout(supplyRow);
    supplyBox->setContentsMargins(14, 8, 14, 14);
    supplyBox->addWidget(m_supply);
    return new SectionCard({priceRow, m_limitedTile, supplyRow});
}

QWidget* GiftEditorScreen::buildSaleCard() {
    // Holds both date rows, which refresh() builds anew; the switch below is created once and just
    // has its value set.
    m_saleBox = editorHolder(QStringLiteral("giftSaleRows"));
    m_activeTile = new SwitchTile(kEditorActiveIcon, QStringLiteral("Включён"),
                                  QStringLiteral("выключенный не продаётся, но у владельцев остаётся"),
                                  m_active, [this](bool value) { setActive(value); });
    m_activeTile->setObjectName(QStringLiteral("giftActive"));
    return new SectionCard({m_saleBox, m_activeTile});
}

QWidget* GiftEditorScreen::buildIdSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The ID can be typed for a new gift alone. For a stored one it tells the server which gift to
    // change, so it appears as plain text and m_id is not created.
    if (m_isNew) {
        column->addWidget(editorCaption(QStringLiteral("ID (необязательно)")));
        m_id = new AppTextField(QStringLiteral("например halloween_pumpkin — латиница, цифры, _"),
                                {.maxLength = 32, .onChange = [this](const QString&) { refresh(); }});
        m_id->setObjectName(QStringLiteral("giftId"));
        column->addWidget(m_id);
    } else {
        auto* id = new TextLabel(QStringLiteral("ID: ") + admin::idOf(*m_gift),
                                 {.size = 13, .role = TextRole::Subtle});
        id->setObjectName(QStringLiteral("giftIdText"));
        column->addWidget(id);
    }
    return section;
}

// Builds a single-choice row with the current key marked. A tap only reports the key; the mark
// moves when the setter behind pick calls refresh() and this row is built again. A current key
// that is not in the options leaves no chip marked.
QWidget* GiftEditorScreen::choiceWrap(const QList<GiftStyleOpt>& options, const QString& current,
                                      std::function<void(const QString&)> pick) {
    QList<QWidget*> chips;
    for (const GiftStyleOpt& option : options) {
        const QString key = option.key;
        auto* chip = new shop::Chip(option.label, key == current, [pick, key] { pick(key); });
        chip->setObjectName(QStringLiteral("giftChoice-") + key);
        chips.append(chip);
    }
    return chipsRow(chips, QStringLiteral("giftChoices"));
}

// One builder for both sale rows, with end choosing the icon, texts and chips. The value and the
// times captured here are snapshots. That works because a change goes through setSaleFrom() or
// setSaleUntil(), and their refresh() builds both rows again.
QWidget* GiftEditorScreen::dateRow(const QString& label, const std::optional<QDateTime>& value,
                                   std::function<void(std::optional<QDateTime>)> change, bool end) {
    auto* row = new QWidget;
    row->setObjectName(end ? QStringLiteral("giftEndRow") : QStringLiteral("giftStartRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new IconTile({.icon = end ? kEditorEndIcon : kEditorStartIcon, .size = 38}));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(label, {.size = 15, .weight = 600}));
    auto* shown = new TextLabel(value ? adminGiftDt(value)
                                      : (end ? QStringLiteral("без срока") : QStringLiteral("сразу")),
                                {.size = 13, .role = TextRole::Subtle});
    shown->setObjectName(QStringLiteral("giftDateValue"));
    texts->addWidget(shown);
    line->addLayout(texts, 1);
    QPointer<GiftEditorScreen> self(this);
    auto* choose = new DialogAction(QStringLiteral("Выбрать"), TextRole::Accent, [self, value, change] {
        if (!self) return;
        fireAndForget([self, value, change]() -> QCoro::Task<> {
            if (!self) co_return;
            const std::optional<QDateTime> picked = co_await self->pickDateTime(value);
            // A dismissed dialog gives no value and leaves the old time as it was; clearing it is
            // the job of the first chip. The test of self also matters because change holds a
            // plain pointer to the page.
            if (self && picked) change(picked);
        });
    });
    choose->setObjectName(QStringLiteral("giftDateChoose"));
    line->addWidget(choose);
    column->addLayout(line);

    // Read once, so the chips of this row count from the same moment, which is that of the last
    // refresh and not that of the tap.
    const QDateTime at = now();
    QList<QWidget*> chips;
    auto* none = new shop::Chip(
        end ? QStringLiteral("Без срока") : QStringLiteral("Сразу"), false,
        [change] { change(std::nullopt); }, std::nullopt, std::nullopt, true);
    chips.append(none);
    for (int days : end ? QList<int>{1, 3, 7, 14, 30} : QList<int>{1, 3, 7}) {
        const QString text = end ? QStringLiteral("+%1 д").arg(days) : QStringLiteral("через %1 д").arg(days);
        // End chips count from the chosen start. With a start of 24 October 00:00 still ahead,
        // "+7" gives 31 October 00:00; with no start it gives this hour a week from now.
        const std::optional<QDateTime> from = m_from;
        auto* chip = new shop::Chip(
            text, false,
            [change, end, from, at, days] {
                change(end ? giftEndAfter(from, at, days) : giftStartIn(at, days));
            },
            std::nullopt, std::nullopt, true);
        chips.append(chip);
    }
    column->addWidget(chipsRow(chips, QStringLiteral("giftDateChips")));
    return row;
}

// ---------------------------------------------------------------- what the page shows

QJsonObject GiftEditorScreen::preview() const {
    // The gift as the artwork and labels need it, complete even while the form is half filled: a
    // blank title, emoji or ID gets a default and an unreadable price counts as 0. body() keeps a
    // blank title blank instead, so the two must not be swapped when saving.
    QJsonObject map;
    const QString id = m_isNew ? editorTrimmed(m_id) : admin::idOf(*m_gift);
    map[QStringLiteral("id")] = id.isEmpty() ? QStringLiteral("new") : id;
    const QString title = editorTrimmed(m_title);
    map[QStringLiteral("title")] = title.isEmpty() ? QStringLiteral("Подарок") : title;
    const QString emoji = editorTrimmed(m_emoji);
    map[QStringLiteral("emoji")] = emoji.isEmpty() ? kDefaultEmoji : emoji;
    map[QStringLiteral("price")] = admin::parseWhole(editorTrimmed(m_price)).value_or(0);
    map[QStringLiteral("rarity")] = m_rarity;
    if (m_image) map[QStringLiteral("image_url")] = *m_image;
    if (m_colors) map[QStringLiteral("colors")] = QJsonArray::fromStringList(*m_colors);
    if (m_limited) {
        // A limited gift whose number cannot be read keeps the key with null, while an unlimited
        // one leaves the key out.
        const std::optional<qint64> supply = admin::parseWhole(editorTrimmed(m_supply));
        map[QStringLiteral("supply")] = supply ? QJsonValue(*supply) : QJsonValue(QJsonValue::Null);
    }
    if (m_until) map[QStringLiteral("sale_until")] = giftUtcIso(*m_until);
    map[QStringLiteral("bg")] = m_bg;
    map[QStringLiteral("fx")] = m_fx;
    map[QStringLiteral("anim")] = m_anim;
    const QString symbol = editorTrimmed(m_symbol);
    if (!symbol.isEmpty()) map[QStringLiteral("symbol")] = symbol;
    return map;
}

QJsonObject GiftEditorScreen::body() const {
    // Serves both as the payload of save() and as the state leave() compares, so a new editable
    // value has to be added here to be saved and to be noticed on leaving. Cleared values are sent
    // as explicit nulls rather than left out.
    QJsonObject body;
    const QString id = editorTrimmed(m_id);
    // A blank ID is left out of the request. A typed one goes in lower case, so
    // "Halloween_Pumpkin" is sent as "halloween_pumpkin".
    if (m_isNew && !id.isEmpty()) body[QStringLiteral("id")] = id.toLower();
    body[QStringLiteral("title")] = editorTrimmed(m_title);
    const QString emoji = editorTrimmed(m_emoji);
    body[QStringLiteral("emoji")] = emoji.isEmpty() ? kDefaultEmoji : emoji;
    body[QStringLiteral("image_url")] = m_image ? QJsonValue(*m_image) : QJsonValue(QJsonValue::Null);
    // The 0 for an unreadable price does not get sent, since save() refuses such a form first. It
    // matters to leave(), which may compare a half-typed one.
    body[QStringLiteral("price")] = admin::parseWhole(editorTrimmed(m_price)).value_or(0);
    body[QStringLiteral("rarity")] = m_rarity;
    const std::optional<qint64> supply = admin::parseWhole(editorTrimmed(m_supply));
    // The switch outranks the field: with 1000 typed but the limit off, null is sent.
    body[QStringLiteral("supply")] = m_limited && supply ? QJsonValue(*supply) : QJsonValue(QJsonValue::Null);
    body[QStringLiteral("colors")] =
        m_colors ? QJsonValue(QJsonArray::fromStringList(*m_colors)) : QJsonValue(QJsonValue::Null);
    body[QStringLiteral("sale_from")] =
        m_from ? QJsonValue(giftUtcIso(*m_from)) : QJsonValue(QJsonValue::Null);
    body[QStringLiteral("sale_until")] =
        m_until ? QJsonValue(giftUtcIso(*m_until)) : QJsonValue(QJsonValue::Null);
    body[QStringLiteral("active")] = m_active;
    body[QStringLiteral("bg")] = m_bg;
    body[QStringLiteral("fx")] = m_fx;
    body[QStringLiteral("anim")] = m_anim;
    const QString symbol = editorTrimmed(m_symbol);
    // Taken from the field even while it is hidden, so moving to an effect that does not use the
    // symbol does not erase it from the gift.
    body[QStringLiteral("symbol")] = symbol.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(symbol);
    return body;
}

// Brings the page into line with the members and fields. Long-lived widgets are updated in place,
// while chips, tiles and date rows are rebuilt inside their holders. It is often called from the
// tap of a chip it is about to replace, which is why editorFill() deletes old content later and
// not at once.
void GiftEditorScreen::refresh() {
    if (!m_save) return; // still building
    const QJsonObject look = preview();

    // Preview.
    m_previewArt->setGift(look);
    // The cast rests on buildPreview() having put the artwork straight into a PreviewCard.
    static_cast<PreviewCard*>(m_previewArt->parentWidget())->tint = rarityColor(m_rarity);
    m_previewArt->parentWidget()->update();
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(8);
    auto* title = new TextLabel(records::textOf(look, "title", textbounds::kName),
                                {.size = 24, .weight = 900, .maxLines = 2, .align = Qt::AlignHCenter});
    title->setObjectName(QStringLiteral("giftPreviewTitle"));
    textColumn->addWidget(title);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(10);
    facts->addStretch(1);
    facts->addWidget(
        new TextLabel(rarityName(m_rarity), {.size = 13.5, .weight = 700, .color = rarityColor(m_rarity)}));
    facts->addWidget(new CoinAmount(admin::whole(look, "price"), 14));
    if (m_limited) {
        // Shows the supply as typed, not as parsed, so the preview follows the field even while
        // its text is not a valid number.
        auto* edition = new TextLabel(QStringLiteral("тираж ") + (m_supply ? m_supply->text() : QString()),
                                      {.size = 13, .role = TextRole::Subtle});
        edition->setObjectName(QStringLiteral("giftPreviewEdition"));
        facts->addWidget(edition);
    }
    facts->addStretch(1);
    textColumn->addLayout(facts);
    if (const std::optional<QString> corner = giftSaleCorner(look)) {
        auto* pill = new AdminPill(*corner, rarityColor(m_rarity));
        pill->setObjectName(QStringLiteral("giftPreviewCorner"));
        textColumn->addWidget(pill, 0, Qt::AlignHCenter);
    }
    editorFill(m_previewTexts, texts);

    // Picture.
    QWidget* square;
    // The spinner takes the picture's place during both an upload and a background cut, as both
    // set m_uploading.
    if (m_uploading) {
        square = new Spinner;
    } else {
        square =
            new GiftImage(admin::idOf(look), records::textOf(look, "emoji", textbounds::kName), 56, m_image);
    }
    auto* plate = new PicturePlate;
    plate->setObjectName(QStringLiteral("giftPicturePlate"));
    auto* plateBox = new QVBoxLayout(plate);
    plateBox->setContentsMargins(8, 8, 8, 8);
    plateBox->addWidget(square, 0, Qt::AlignCenter);
    editorFill(m_pictureBox, plate);
    if (auto* buttons = findChild<QWidget*>(QStringLiteral("giftPictureButtons"))) {
        QList<QWidget*> actions;
        QPointer<GiftEditorScreen> self(this);
        // Turns a page coroutine such as pickImage() into a tap action. The pointer is tested at
        // the tap and again inside the coroutine before the member is called through it.
        const auto run = [self](QCoro::Task<> (GiftEditorScreen::*step)()) {
            return [self, step] {
                if (!self) return;
                fireAndForget([self, step]() -> QCoro::Task<> {
                    if (self) co_await (self.data()->*step)();
                });
            };
        };
        // During an upload the chip gets an empty action. pickImage() tests m_uploading as well,
        // so a second upload does not start while one is running.
        auto* upload =
            new shop::Chip(m_image ? QStringLiteral("Заменить") : QStringLiteral("Загрузить"), false,
                           m_uploading ? std::function<void()>() : run(&GiftEditorScreen::pickImage),
                           kEditorUploadIcon, std::nullopt, true);
        upload->setObjectName(QStringLiteral("giftUpload"));
        actions.append(upload);
        // The cut is offered for pictures under this path alone; one linked from elsewhere can be
        // replaced or dropped. cutExisting() repeats the test, so the two have to change together.
        if (m_image && m_image->startsWith(QStringLiteral("/media/"))) {
            auto* cut = new DialogAction(QStringLiteral("Убрать фон"), TextRole::Accent,
                                         run(&GiftEditorScreen::cutExisting), 700);
            cut->setObjectName(QStringLiteral("giftCut"));
            cut->setEnabled(!m_uploading);
            actions.append(cut);
        }
        if (m_image) {
            auto* drop = new DialogAction(QStringLiteral("Убрать"), TextRole::Subtle, [self] {
                if (self) self->setImage(std::nullopt);
            });
            drop->setObjectName(QStringLiteral("giftDropImage"));
            actions.append(drop);
        }
        Q_UNUSED(kEditorCutIcon);
        editorFill(buttons, chipsRow(actions, QStringLiteral("giftPictureActions")));
    }

    // Rarity.
    QList<QWidget*> tiles;
    // A stored rarity that is not among the keys leaves every tile unmarked.
    for (const QString& key : rarityKeys())
        tiles.append(new RarityTile(key, key == m_rarity, [this, key] { setRarity(key); }));
    editorFill(m_rarityBox, chipsRow(tiles, QStringLiteral("giftRarityTiles")));

    // Backdrops: each the preview in that backdrop alone.
    const QList<GiftStyleOpt>& backdrops = giftBackdropOpts();
    // Stops at the shorter of the two lists, so tiles the strip has not made do not cause a read
    // past the end.
    for (int i = 0; i < m_backdropTiles.size() && i < backdrops.size(); ++i) {
        QJsonObject copy = look;
        const QString key = backdrops.at(i).key;
        // The other tiles switch effect and motion off to show the backdrop alone; "auto" needs
        // all three on "auto" to show the classic look. With aurora, stars and swing chosen, the
        // "gold" tile shows gold, none, none and the "auto" tile auto, auto, auto.
        const QString rest = key == QStringLiteral("auto") ? QStringLiteral("auto") : QStringLiteral("none");
        copy[QStringLiteral("bg")] = key;
        copy[QStringLiteral("fx")] = rest;
        copy[QStringLiteral("anim")] = rest;
        static_cast<BackdropTile*>(m_backdropTiles.at(i))->set(copy, key == m_bg);
    }

    editorFill(m_effectBox,
               choiceWrap(giftEffectOpts(), m_fx, [this](const QString& key) { setEffect(key); }));
    editorFill(m_motionBox,
               choiceWrap(giftMotionOpts(), m_anim, [this](const QString& key) { setMotion(key); }));
    // The symbol is used by the effect "float" and the backdrop "pattern". The motion list has a
    // "float" too, but that key does not count here.
    m_symbol->setVisible(m_fx == QStringLiteral("float") || m_bg == QStringLiteral("pattern"));

    // Hidden when both conditions hold: common with "gold" and rare with "auto" still show the
    // colours. Hiding does not clear m_colors, and body() goes on sending them.
    m_colorSection->setVisible(!(m_rarity == QStringLiteral("common") && m_bg == QStringLiteral("auto")));
    QList<QWidget*> pills;
    // A pill is marked when its colours equal the current ones, so colours outside the list leave
    // none marked. The 8 March preset, for example, has a pair that no pill offers.
    for (const GiftColorPreset& preset : giftColorPresets()) {
        const std::optional<QStringList> colors = preset.colors;
        pills.append(
            new ColorPill(preset, giftSameColors(m_colors, colors), [this, colors] { setColors(colors); }));
    }
    editorFill(m_colorBox, chipsRow(pills, QStringLiteral("giftColorPills")));

    // The switches are set from the members, so the page's state decides what they show.
    m_limitedTile->setValue(m_limited);
    if (QWidget* supplyRow = findChild<QWidget*>(QStringLiteral("giftSupplyRow")))
        supplyRow->setVisible(m_limited);

    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    rowsColumn->addWidget(dateRow(
        QStringLiteral("Начало продажи"), m_from,
        [this](std::optional<QDateTime> time) { setSaleFrom(time); }, false));
    rowsColumn->addWidget(dateRow(
        QStringLiteral("Конец продажи"), m_until,
        [this](std::optional<QDateTime> time) { setSaleUntil(time); }, true));
    editorFill(m_saleBox, rows);
    m_activeTile->setValue(m_active);

    QPointer<GiftEditorScreen> self(this);
    m_save->setLoading(m_busy);
    // No save action during an upload: the gift would otherwise go out with the picture it had
    // before. save() tests the same flag itself.
    m_save->setTapAction(m_uploading ? std::function<void()>() : [self] {
        if (!self) return;
        fireAndForget([self]() -> QCoro::Task<> {
            if (self) co_await self->save();
        });
    });
}

// ---------------------------------------------------------------- choices

void GiftEditorScreen::setRarity(const QString& rarity) {
    m_rarity = rarity;
    // Looks chosen by hand or by a holiday stay; an existing gift in the classic look keeps it.
    if (!m_styleTouched && !(!m_isNew && m_bg == QStringLiteral("auto"))) {
        // A new gift going from common to epic takes epic's default look until a style has been
        // picked. A stored gift with a backdrop other than "auto" also takes the new rarity's
        // backdrop, effect and motion here, in place of its stored ones.
        const GiftStyle style = giftDefaultStyle(rarity);
        m_bg = style.bg;
        m_fx = style.fx;
        m_anim = style.anim;
    }
    refresh();
}

// Fills the form from a preset in one go. Emoji and title are replaced only while blank or, for
// the emoji, still the default, so typed texts survive. Colours, rarity, dates and look are
// overwritten without asking.
void GiftEditorScreen::applyHoliday(const GiftHoliday& holiday) {
    const auto [start, end] = holiday.window(now());
    const QString emoji = editorTrimmed(m_emoji);
    if (emoji.isEmpty() || emoji == kDefaultEmoji) m_emoji->setText(holiday.emoji);
    if (editorTrimmed(m_title).isEmpty()) m_title->setText(holiday.title);
    m_colors = holiday.colors;
    m_rarity = holiday.rarity;
    m_from = start;
    m_until = end;
    m_bg = holiday.bg;
    m_fx = holiday.fx;
    m_anim = holiday.anim;
    // A holiday without a symbol leaves the field as it is instead of clearing it.
    if (!holiday.symbol.isEmpty()) m_symbol->setText(holiday.symbol);
    // Keeps the holiday's look when the rarity is changed afterwards; without it setRarity() could
    // put the default style over it.
    m_styleTouched = true;
    refresh();
    toast(this,
          holiday.name + QStringLiteral(": ") + adminGiftDt(start) + QStringLiteral(" — ") + adminGiftDt(end),
          false, kEditorStartIcon);
}

// Picking any one of backdrop, effect or motion marks the whole style as chosen by hand, so
// setRarity() then leaves all three alone.
void GiftEditorScreen::setBackdrop(const QString& key) {
    m_bg = key;
    m_styleTouched = true;
    refresh();
}

void GiftEditorScreen::setEffect(const QString& key) {
    m_fx = key;
    m_styleTouched = true;
    refresh();
}

void GiftEditorScreen::setMotion(const QString& key) {
    m_anim = key;
    m_styleTouched = true;
    refresh();
}

// Does not mark the style as touched, since colours are not among the things setRarity() replaces.
void GiftEditorScreen::setColors(const std::optional<QStringList>& colors) {
    m_colors = colors;
    refresh();
}

// Leaves the supply text alone, so switching the limit off and on again brings back the same
// number.
void GiftEditorScreen::setLimited(bool limited) {
    m_limited = limited;
    refresh();
}

void GiftEditorScreen::setActive(bool active) {
    m_active = active;
    refresh();
}

// Does not compare the start with the end or move the end along. save() refuses a window that ends
// at or before its start.
void GiftEditorScreen::setSaleFrom(std::optional<QDateTime> time) {
    m_from = std::move(time);
    refresh();
}

void GiftEditorScreen::setSaleUntil(std::optional<QDateTime> time) {
    m_until = std::move(time);
    refresh();
}

// Without a picture the gift is shown by its emoji, and body() sends null for the link.
void GiftEditorScreen::setImage(std::optional<QString> image) {
    m_image = std::move(image);
    refresh();
}

// Asks for the day and then the time, beginning at the initial value or at now. Dismissing either
// dialog gives nothing, so a day without a time is not applied.
QCoro::Task<std::optional<QDateTime>> GiftEditorScreen::pickDateTime(std::optional<QDateTime> initial) {
    QPointer<GiftEditorScreen> self(this);
    const QDateTime at = initial.value_or(now());
    // The calendar runs from 1 January of last year to 1 January three years ahead: in 2025, from
    // 1 January 2024 to 1 January 2028.
    const int year = now().date().year();
    const DatePickOptions dayOptions{.title = QStringLiteral("Выбери дату"),
                                     .first = QDate(year - 1, 1, 1),
                                     .last = QDate(year + 3, 1, 1),
                                     .initial = at.date(),
                                     .name = QStringLiteral("giftDate"),
                                     .confirm = QStringLiteral("Дальше")};
    const std::optional<QDate> day = co_await pickDate(this, dayOptions);
    // The page may have been closed or hidden while the calendar was open; the time dialog must
    // not appear over something else then.
    if (!self || !day || !isVisible()) co_return std::nullopt;
    const TimePickOptions clockOptions{
        .title = QStringLiteral("Время"), .initial = at.time(), .name = QStringLiteral("giftTime")};
    const std::optional<QTime> time = co_await pickTime(this, clockOptions);
    if (!self || !time) co_return std::nullopt;
    // Built from hour and minute alone, so a chosen time starts on the full minute, in local time.
    co_return QDateTime(*day, QTime(time->hour(), time->minute()));
}

// ---------------------------------------------------------------- picture

QCoro::Task<> GiftEditorScreen::pickImage() {
    // Lets the user pick one picture and uploads it, keeping the page marked as uploading from the
    // choice to the answer. The picture changes on success alone, and on this page alone: the gift
    // itself keeps its old one until save().
    QPointer<GiftEditorScreen> self(this);
    if (m_uploading) co_return;
    auto files = co_await attempt(FilePickers::instance().pickImages(this, false));
    if (!self) co_return;
    if (!files) co_return toast(this, files.error(), true);
    // An error was shown above; a dialog closed without a choice ends here quietly.
    if (!*files || (*files)->isEmpty()) co_return;
    const QString path = (*files)->first();
    m_uploading = true;
    refresh();
    // One cancel object goes to both the bar and the request, which ties the bar to this upload.
    auto cancel = std::make_shared<ApiUploadCancel>();
    m_uploadBar->start(cancel);
    m_uploadBar->show();
    // Progress can still arrive after the page and its bar are gone, so the callback holds a
    // guarded pointer and tests it each time.
    QPointer<UploadBar> bar(m_uploadBar);
    ApiGiftImage request;
    request.path = path;
    request.fileName = QFileInfo(path).fileName();
    request.removeBg = m_removeBg;
    request.onProgress = [bar](double fraction) {
        if (bar) bar->setProgress(fraction);
    };
    request.cancel = cancel;
    // Copied because the switch can be flipped while the upload runs, and the message afterwards
    // has to match what was asked for.
    const bool removeBg = m_removeBg;
    const std::optional<admin::Uploaded> stored =
        co_await admin::runUpload(this, Api::adminGiftImage(request));
    if (!self) co_return;
    m_uploadBar->finish();
    m_uploadBar->hide();
    // Cleared before the result is looked at, so a failed upload also ends the spinner and gives
    // the save button its action back.
    m_uploading = false;
    if (stored) {
        m_image = stored->url;
        if (removeBg)
            toast(this, admin::flag(stored->reply, "removed_bg") ? QStringLiteral("Фон убран ✨")
                                                                 : QStringLiteral("Фон уже был прозрачный"));
    }
    refresh();
}

QCoro::Task<> GiftEditorScreen::cutExisting() {
    // Has the server cut the background of a picture it already stores: the request carries its
    // link in src instead of a file path. The link is copied first because the picture can be
    // dropped or changed while the answer is awaited.
    QPointer<GiftEditorScreen> self(this);
    if (m_uploading || !m_image || !m_image->startsWith(QStringLiteral("/media/"))) co_return;
    const QString before = *m_image;
    m_uploading = true;
    refresh();
    ApiGiftImage request;
    request.src = before;
    request.removeBg = true;
    const std::optional<admin::Uploaded> stored =
        co_await admin::runUpload(this, Api::adminGiftImage(request));
    if (!self) co_return;
    // Reset whatever the outcome; without a result m_image is left alone.
    m_uploading = false;
    if (stored) {
        // The same picture back means nothing was cut, whatever the flag says.
        const bool cut = stored->url != before && admin::flag(stored->reply, "removed_bg");
        m_image = stored->url;
        toast(this, cut ? QStringLiteral("Фон убран ✨") : QStringLiteral("Фон уже был прозрачный"));
    }
    refresh();
}

// ---------------------------------------------------------------- save and delete

QCoro::Task<> GiftEditorScreen::save() {
    QPointer<GiftEditorScreen> self(this);
    // One request at a time: a save while a delete runs could bring the gift back.
    if (m_busy || m_uploading) co_return;
    // The texts are parsed again here because body() turns an unreadable price into 0 and an
    // unreadable supply into null, which would hide the mistake.
    const std::optional<qint64> price = admin::parseWhole(editorTrimmed(m_price));
    const std::optional<qint64> supply = admin::parseWhole(editorTrimmed(m_supply));
    const std::optional<QString> badId = m_isNew ? admin::idProblem(editorTrimmed(m_id)) : std::nullopt;
    QString problem;
    // The first failing test gives the message, so a form with no title and a price of 0 is told
    // about the title first. The supply counts only while the limit is on and the dates only when
    // both are set; equal start and end are refused.
    if (editorTrimmed(m_title).isEmpty())
        problem = QStringLiteral("Напиши название");
    else if (!price || *price < 1)
        problem = QStringLiteral("Цена — целое число от 1");
    else if (m_limited && (!supply || *supply < 1))
        problem = QStringLiteral("Тираж — целое число от 1");
    else if (m_from && m_until && *m_until <= *m_from)
        problem = QStringLiteral("Конец продажи должен быть позже начала");
    else if (badId)
        problem = *badId;
    if (!problem.isEmpty()) {
        // Leaves before m_busy is set, so the form can be corrected and saved again straight away.
        admin::formError(findChild<QScrollArea*>(QStringLiteral("giftEditorScroll")), m_save, problem);
        co_return;
    }
    // Set before the request goes out. The refresh puts the button into its loading state, and
    // save() and remove() both turn away while the flag is up.
    m_busy = true;
    refresh();
    const QJsonObject sent = body();
    // For a stored gift the ID travels beside the body, which leaves it out. No ID here means a
    // new gift, whose typed one, if any, is inside the body.
    const std::optional<QString> id = m_isNew ? std::nullopt : std::optional<QString>(admin::idOf(*m_gift));
    const auto saved = co_await attempt(Api::adminSaveGift(sent, id));
    if (!self) co_return;
    // Cleared before the error test, so after a failure the page stays open with its edits and can
    // be saved again.
    m_busy = false;
    refresh();
    if (!saved)
        co_return admin::formError(findChild<QScrollArea*>(QStringLiteral("giftEditorScroll")), m_save,
                                   saved.error());
    toast(this,
          m_isNew ? QStringLiteral("Подарок добавлен — он уже в магазине") : QStringLiteral("Сохранено"));
    // The result true marks a page that changed something; leave() closes with an empty value
    // instead.
    closePage(this, true);
}

QCoro::Task<> GiftEditorScreen::remove() {
    // Deletes a gift nobody has bought or withdraws one that has owners. The local count chooses
    // the wording of the question; what really happened is read from the server's answer.
    QPointer<GiftEditorScreen> self(this);
    if (m_isNew || m_busy) co_return;
    const qint64 bought = sold();
    const bool sure =
        bought < 1
            ? co_await confirmDanger(this, QStringLiteral("Удалить"), QStringLiteral("Удалить подарок?"),
                                     QStringLiteral("Его ещё никто не купил — удалится совсем."))
            : co_await confirmDanger(this, QStringLiteral("Снять"), QStringLiteral("Снять с продажи?"),
                                     QStringLiteral("Его уже купили %1 раз — у владельцев он останется, "
                                                    "а в магазине пропадёт.")
                                         .arg(bought));
    // Busy is tested a second time because a save may have started while the question was open,
    // and the page may have been closed or hidden meanwhile.
    if (!self || !sure || !isVisible() || m_busy) co_return;
    m_busy = true;
    refresh();
    const auto answer = co_await attempt(Api::adminDeleteGift(admin::idOf(*m_gift)));
    if (!self) co_return;
    m_busy = false;
    refresh();
    if (!answer) co_return toast(this, answer.error(), true);
    // Only the answer tells whether the gift went or was withdrawn; without it nothing is known to be done.
    const QJsonValue deleted = answer->value(QStringLiteral("deleted"));
    // An answer without a true or false is treated as a failure: the error is shown and the page
    // stays open.
    if (!deleted.isBool()) co_return toast(this, userErrorText(FormatError()), true);
    // Follows the answer and not the count, as someone may have bought the gift since this page
    // was opened.
    toast(this, deleted.toBool() ? QStringLiteral("Удалён") : QStringLiteral("Снят с продажи"));
    closePage(this, true);
}

QCoro::Task<> GiftEditorScreen::leave() {
    QPointer<GiftEditorScreen> self(this);
    // Compares content and not a record of edits: a change typed and then undone, or spaces added
    // around the title, closes the page without a question.
    if (body() != m_opened) {
        const bool sure =
            co_await confirmDanger(this, QStringLiteral("Выйти"), QStringLiteral("Выйти без сохранения?"),
                                   QStringLiteral("Изменения подарка пропадут."));
        if (!self || !sure) co_return;
    }
    // Reached directly when nothing differs, or after the user agreed to lose the edits.
    closePage(this, QVariant());
}
