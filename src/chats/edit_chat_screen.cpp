/*
 * Turns a chat record into one scrolling form and sends the edited fields back through
 * Api::editChat. The constructor takes the record, derives the public flag and the picture from
 * it, and buildView then creates the widgets and sets their first state without animation. After
 * that, taps change m_public, m_avatar and m_uploading, and refreshAvatar, setPublic and
 * revealLink bring the widgets into line. Edits to the title, description and handle live in the
 * text fields until _save reads them. Both coroutines test a QPointer to the page after their
 * wait, since the page may be deleted meanwhile.
 */
#include "chats/edit_chat_screen.h"

#include "chats/create_chat_form.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_step.h"
#include "ui/motion.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

using records::textOf;

constexpr QRgb kRemoveRed = 0xFFF43F5E;
// Shared by the holder, the avatar, the shade and the button, so the shade covers the picture
// exactly.
constexpr int kAvatarSize = 104;

// The dark circle over the avatar: a camera, or a spinner while a picture goes up.
class AvatarShade : public QWidget {
public:
    explicit AvatarShade(QWidget* parent)
        : QWidget(parent) {
        // The shade lies on top of the avatar; without this it would be the widget under the
        // pointer and take the presses meant for the Pressable around both.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new Spinner({.size = 30, .lineWidth = 2.6, .colour = QColor(Qt::white)}, this);
        m_spinner->hide();
    }
    // The spinner's own hidden flag is the only record of the state. The repaint is needed because
    // the shade itself paints the camera glyph, which has to come or go with it.
    void setUploading(bool uploading) {
        m_spinner->setVisible(uploading);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_spinner->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.38));
        p.drawEllipse(QRectF(rect()));
        // isHidden() reports the spinner's own flag, not whether it is on screen, so the choice
        // doesn't depend on the page being visible.
        if (m_spinner->isHidden()) paintGlyph(p, QRectF(rect()), bold(icons::camera), Qt::white, 30);
    }

private:
    Spinner* m_spinner;
};

} // namespace

// One row of the type choice: icon, title and subtitle, and the round marker that thickens when chosen.
class EditTypeTile : public Pressable {
public:
    EditTypeTile(Glyph icon, QString title, QString subtitle, std::function<void()> onTap)
        : m_icon(icon)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_ring(new AnimatedValue(this, 0, 180, QEasingCurve::OutCubic)) {
        setPressScale(0.99);
        setTapAction(std::move(onTap));
        setFixedHeight(64);
        followLook(this);
    }
    // The colours switch at once through m_chosen, while the marker's thickness follows m_ring to
    // its new target. A tile doesn't clear its neighbour: the screen has to set both.
    void setChosen(bool chosen) {
        m_chosen = chosen;
        m_ring->setTarget(chosen ? 1 : 0);
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_ring->value();
        const QColor tint = m_chosen ? accentColor() : subtleText();
        paintGlyph(p, QRectF(16, 0, 24, height()), m_icon, tint, 22);
        p.setFont(uiFont(15, 700));
        p.setPen(roleColor(TextRole::Main));
        // The 50 kept free on the right hold the marker: 22 for the circle, 16 for the margin and
        // 12 of gap.
        p.drawText(QRectF(54, 12, width() - 54 - 50, 20), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(uiFont(13));
        p.setPen(subtleText());
        p.drawText(QRectF(54, 33, width() - 54 - 50, 18), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
        // The border grows from 2 at t = 0 to 7 at t = 1; half way it is 4.5.
        const double border = 2 + 5 * t;
        const QRectF marker(width() - 16 - 22, (height() - 22) / 2.0, 22, 22);
        p.setPen(QPen(m_chosen ? accentColor() : subtleText(), border));
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path is pulled in by half the border to keep the outer
        // diameter at 22. With a border of 7 the path is 15 wide and an open centre of 8 remains.
        p.drawEllipse(marker.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    }

private:
    Glyph m_icon;
    QString m_title, m_subtitle;
    bool m_chosen = false;
    AnimatedValue* m_ring;
};

// ---------------------------------------------------------------- build the view

EditChatScreen::EditChatScreen(QJsonObject chat, QWidget* parent)
    : Page(parent)
    , m_chat(std::move(chat)) {
    setObjectName(QStringLiteral("editChatScreen"));
    // The type is read from the handle: a record with a non-empty one counts as public, and any
    // other as private.
    m_public = !textOf(m_chat, "handle").isEmpty();
    const QJsonValue avatar = m_chat.value(QLatin1String("avatar_url"));
    // When the record has no string here, m_avatar stays without a value, which shows no picture
    // and is saved as an empty address.
    if (avatar.isString()) m_avatar = avatar.toString();
    buildView();
}

// Only the exact type "channel" counts; any other value gets the wording and icon of a group.
bool EditChatScreen::_isChannel() const {
    return textOf(m_chat, "type") == QLatin1String("channel");
}

// The avatar is made before the title field, because that field's change handler calls
// refreshAvatar, which uses m_avatarView and m_avatarShade without a check. What depends on the
// state is set at the end, when all the widgets exist.
void EditChatScreen::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, _isChannel() ? QStringLiteral("Канал") : QStringLiteral("Группа")));
    QVBoxLayout* column = addScrollColumn(outer, QMargins(16, 8, 16, 32));
    // The handlers below hold the page weakly and do nothing once it is gone.
    QPointer<EditChatScreen> self(this);

    column->addWidget(buildAvatar(), 0, Qt::AlignHCenter);
    auto* removeText = new TextLabel(QStringLiteral("Удалить фото"),
                                     {.size = 14, .weight = 700, .color = QColor(kRemoveRed)});
    removeText->setContentsMargins(8, 6, 8, 6);
    auto* remove = new Pressable(removeText, [self] {
        if (self) self->removePhoto();
    });
    remove->setFixedSize(removeText->sizeHint());
    remove->setObjectName(QStringLiteral("removePhoto"));
    m_removePhoto = remove;
    column->addSpacing(6);
    column->addWidget(remove, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // The avatar is given the name as it stands in the field, not the saved one, so each change
    // has to reach refreshAvatar.
    m_title = new AppTextField(
        QStringLiteral("Название"),
        {.prefixIcon = bold(icons::textAa), .maxLength = 128, .onChange = [self](const QString&) {
             if (self) self->refreshAvatar();
         }});
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setText(textOf(m_chat, "title"));
    column->addWidget(m_title);
    column->addSpacing(12);
    m_desc = new AppTextField(QStringLiteral("Описание (необязательно)"),
                              {.prefixIcon = bold(icons::info), .maxLines = 4, .maxLength = 500});
    m_desc->setObjectName(QStringLiteral("descriptionField"));
    m_desc->setText(textOf(m_chat, "description"));
    column->addWidget(m_desc);
    column->addSpacing(22);

    column->addWidget(
        new SectionLabel(_isChannel() ? QStringLiteral("Тип канала") : QStringLiteral("Тип группы")));
    column->addSpacing(8);
    m_privateTile = new EditTypeTile(bold(icons::lock), QStringLiteral("Частный"),
                                     QStringLiteral("Вход только по ссылке"), [self] {
                                         if (self) self->setPublic(false);
                                     });
    m_privateTile->setObjectName(QStringLiteral("privateTile"));
    m_publicTile = new EditTypeTile(bold(icons::globe), QStringLiteral("Публичный"),
                                    QStringLiteral("Виден в поиске"), [self] {
                                        if (self) self->setPublic(true);
                                    });
    m_publicTile->setObjectName(QStringLiteral("publicTile"));
    column->addWidget(new SectionCard({m_privateTile, m_publicTile}));

    // The field has a box of its own so that the animation can squeeze the box's height. The gap
    // of 10 is a margin inside the box and therefore vanishes with it.
    m_handleBox = new QWidget;
    auto* handleLayout = new QVBoxLayout(m_handleBox);
    handleLayout->setContentsMargins(0, 10, 0, 0);
    m_handle =
        new AppTextField(QStringLiteral("ссылка"),
                         {.prefixIcon = bold(icons::at), .maxLength = 32, .prefixText = QStringLiteral("@")});
    m_handle->setObjectName(QStringLiteral("handleField"));
    m_handle->setText(textOf(m_chat, "handle"));
    handleLayout->addWidget(m_handle);
    column->addWidget(m_handleBox);
    // One animation serves both directions. Its value becomes the box's maximum height, cut to a
    // whole number: 41.7 gives 41.
    m_reveal = new QVariantAnimation(this);
    m_reveal->setDuration(kLinkRevealMs);
    m_reveal->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_reveal, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_handleBox->setMaximumHeight(int(value.toDouble())); });
    // Qt emits finished only when a run reaches its end, not on stop(), so a run cut short can't
    // hide the box. The limit is lifted in both cases, leaving the box to be sized by its content
    // again.
    connect(m_reveal, &QVariantAnimation::finished, this, [this] {
        if (!m_public) m_handleBox->hide();
        m_handleBox->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    column->addSpacing(10);

    m_explanation = new TextLabel(QString(), {.size = 12.5, .role = TextRole::Subtle, .height = 1.35});
    m_explanation->setObjectName(QStringLiteral("typeExplanation"));
    m_explanation->setContentsMargins(6, 0, 6, 0);
    column->addWidget(m_explanation);
    column->addSpacing(24);

    m_save = new PrimaryButton(QStringLiteral("Сохранить"), [self] {
        if (self) fireAndForget(self->_save());
    });
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save);
    column->addStretch(1);

    // The first state is set directly, not through setPublic, which returns at once when the value
    // equals m_public and would otherwise start the reveal animation.
    m_privateTile->setChosen(!m_public);
    m_publicTile->setChosen(m_public);
    m_handleBox->setVisible(m_public);
    m_explanation->setText(explanationText());
    refreshAvatar();
}

// The shade is created after the avatar and is therefore stacked above it. Both let the mouse
// through, so the Pressable around the holder gets the tap.
QWidget* EditChatScreen::buildAvatar() {
    QPointer<EditChatScreen> self(this);
    auto* holder = new QWidget;
    holder->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatarView = new Avatar(QString(), kAvatarSize, holder);
    m_avatarView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatarShade = new AvatarShade(holder);
    m_avatarShade->setGeometry(0, 0, kAvatarSize, kAvatarSize);
    auto* button = new Pressable(holder, [self] {
        // m_uploading is raised by the callback in _pickAvatar; until it drops again, further taps
        // are ignored.
        if (self && !self->m_uploading) fireAndForget(self->_pickAvatar());
    });
    button->setPressScale(0.96);
    button->setFixedSize(kAvatarSize, kAvatarSize);
    button->setObjectName(QStringLiteral("avatarButton"));
    m_avatarButton = button;
    return button;
}

// Has to be called after each change of the title, m_avatar or m_uploading, as the widgets don't
// watch these themselves.
void EditChatScreen::refreshAvatar() {
    const QString title = m_title ? m_title->text() : textOf(m_chat, "title");
    m_avatarView->setName(title);
    // No value and an empty string both mean that there is no picture; removePhoto leaves the
    // second.
    const bool hasPicture = m_avatar && !m_avatar->isEmpty();
    m_avatarView->setOptions({.picture = hasPicture ? m_avatar : std::nullopt,
                              .icon = _isChannel() ? bold(icons::megaphone) : bold(icons::users)});
    // AvatarShade is local to this source, so the header can only hold it as a QWidget. The cast
    // is valid because buildAvatar alone assigns the pointer.
    static_cast<AvatarShade*>(m_avatarShade)->setUploading(m_uploading);
    if (m_removePhoto) m_removePhoto->setVisible(hasPicture);
}

QWidget* EditChatScreen::typeTile(bool publicFlag) const {
    return publicFlag ? static_cast<QWidget*>(m_publicTile) : m_privateTile;
}

QString EditChatScreen::explanationText() const {
    const QString kind = _isChannel() ? QStringLiteral("канал") : QStringLiteral("чат");
    if (m_public)
        return QStringLiteral("Публичный ") + kind +
               QStringLiteral(" находят через поиск по @ссылке, а читать его можно даже без вступления.");
    return QStringLiteral("В частный ") + kind +
           QStringLiteral(" можно попасть только по ссылке-приглашению.");
}

// ---------------------------------------------------------------- act

void EditChatScreen::setPublic(bool value) {
    // A tap on the type already chosen must not restart the reveal.
    if (m_public == value) return;
    // The flag changes first: explanationText reads it, and so does the finished handler when it
    // decides whether to hide the box.
    m_public = value;
    m_privateTile->setChosen(!value);
    m_publicTile->setChosen(value);
    m_explanation->setText(explanationText());
    revealLink(value);
}

// The link field grows in and shrinks away; it keeps its text while hidden.
void EditChatScreen::revealLink(bool shown) {
    // The size hint comes from the box's layout and isn't cut by the maximum height, so the full
    // height can be read even in the middle of a run.
    const double full = m_handleBox->sizeHint().height();
    // Starting from the present height lets a run turn round smoothly: a box that had shrunk to 25
    // grows again from 25, not from 0.
    const double from = m_handleBox->isHidden() ? 0.0 : m_handleBox->height();
    m_reveal->stop();
    if (shown) {
        // The limit is set before show(), or the box could be laid out at its full height before
        // the animation begins.
        m_handleBox->setMaximumHeight(int(from));
        m_handleBox->show();
    }
    m_reveal->setStartValue(from);
    m_reveal->setEndValue(shown ? full : 0.0);
    m_reveal->start();
}

// Only the form changes here; the server learns of it when _save sends the empty address.
void EditChatScreen::removePhoto() {
    m_avatar = QString();
    refreshAvatar();
}

QCoro::Task<> EditChatScreen::_pickAvatar() {
    QPointer<EditChatScreen> self(this);
    const std::function<void(bool)> uploading = [this](bool on) {
        m_uploading = on;
        refreshAvatar();
    };
    const std::optional<QString> address = co_await uploadChatPicture(this, uploading);
    // Without an address the earlier picture stays. The page is tested first, because m_avatar is
    // part of it.
    if (!self || !address) co_return;
    m_avatar = *address;
    refreshAvatar();
}

// The checks run before anything is sent, and a failed check or request leaves the form open with
// its text, ready for another try.
QCoro::Task<> EditChatScreen::_save() {
    QPointer<EditChatScreen> self(this);
    // m_saving is raised before the wait, so a second tap during the request ends here.
    if (m_saving) co_return;
    // Spaces alone count as an empty title, and "  Club " is saved as "Club".
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        toast(this, QStringLiteral("Название не может быть пустым"), true);
        co_return;
    }
    // Stays empty for a private chat, so text left in the hidden link field is neither checked nor
    // sent.
    QString handle;
    if (m_public) {
        const std::optional<QString> valid = chatLinkName(m_handle->text());
        if (!valid) {
            toast(this, QStringLiteral("Ссылка: 4–32 символа, латиница, цифры и _, начинается с буквы"),
                  true);
            co_return;
        }
        handle = *valid;
    }
    // All four fields go with each save, changed or not.
    const QJsonObject fields{{"title", title},
                             {"description", m_desc->text().trimmed()},
                             {"avatar_url", m_avatar.value_or(QString())},
                             {"handle", handle}};
    const QString chatId = textOf(m_chat, "id");
    m_saving = true;
    m_save->setLoading(true);
    const auto reply = co_await attempt(Api::editChat(chatId, fields));
    if (!self) co_return;
    m_saving = false;
    m_save->setLoading(false);
    if (!reply) {
        toast(this, reply.error(), true);
        co_return;
    }
    toast(this, QStringLiteral("Сохранено"));
    closePage(this, QVariant(*reply));
}
