/*
 * Turns the signed-in user's profile into an editable copy and writes it back on request. The
 * constructor copies the app state into the page's fields, buildView makes the widgets, and the
 * refresh methods bring those widgets in line with the fields. Each pick coroutine changes the
 * fields, sets a busy flag around its upload and calls the refresh methods before and after;
 * canSave reads the same flags, so an upload locks saving. _save checks the input, sends a changed
 * handle first and the remaining fields second, then applies the server's answer to the app state.
 * Every coroutine holds a QPointer to the page and tests it after a wait, because the page may be
 * closed meanwhile.
 */
#include "settings/edit_profile_screen.h"

#include "core/api.h"
#include "core/api_profile.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/text_bounds.h"
#include "shop/premium_gate.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/covers.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/media_picker.h"
#include "ui/motion.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int kEditAvatarSize = 110;
constexpr int kCoverPreviewSide = 104;
constexpr QRgb kEditDanger = 0xFFF43F5E;
constexpr QRgb kPremiumGold = 0xFFFFB020;
const QDate kFirstBirthday(1920, 1, 1);

QString profileDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The camera disc at the avatar's bottom right, or a small white ring while the picture goes up.
class EditAvatarBadge : public QWidget {
public:
    explicit EditAvatarBadge(QWidget* parent)
        : QWidget(parent) {
        // The badge lies over the avatar, so it lets the mouse through; otherwise it would swallow
        // taps in that corner of the picture button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(36, 36);
        m_spinner = new Spinner({.size = 16, .lineWidth = 2, .colour = QColor(Qt::white)}, this);
        m_spinner->setGeometry(rect());
        m_spinner->hide();
        followLook(this);
    }
    void setBusy(bool busy) {
        m_spinner->setVisible(busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring in the page colour separates the disc from the picture. A 3-px pen reaches 1.5
        // px to each side of its path, hence the 1.5 inset below, which keeps the whole stroke
        // inside the 36-px widget.
        p.setPen(QPen(Theme::current().background, 3));
        p.setBrush(accentColor());
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        // isHidden reports the badge's own hide or show request, so it gives the right answer even
        // before the page is on screen; isVisible would be false then. The glyph gives way to the
        // ring while an upload runs.
        if (m_spinner->isHidden()) paintGlyph(p, QRectF(rect()), bold(icons::camera), Qt::white, 17);
    }

private:
    Spinner* m_spinner;
};

} // namespace

// "Готово" in the page bar: accent text that fades while saving is not possible.
class EditProfileDoneAction : public Pressable {
public:
    explicit EditProfileDoneAction(std::function<void()> onTap) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setFixedSize(84, 40);
        setCursor(Qt::PointingHandCursor);
        followLook(this);
    }
    // Fading alone would leave the action tappable, so the mouse is let through as well. The tap
    // handler set in buildView checks canSave again.
    void setAvailable(bool available) {
        m_available = available;
        setAttribute(Qt::WA_TransparentForMouseEvents, !available);
        update();
    }
    bool available() const { return m_available; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_available ? 1.0 : 0.4);
        p.setFont(uiFont(15, 800));
        p.setPen(accentColor());
        p.drawText(rect().adjusted(0, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("Готово"));
    }

private:
    bool m_available = true;
};

// The square cover preview: a ring while busy, the cover when set, else the accent gradient with an
// image icon; all in a 16-px rounded square.
class EditProfileCoverPreview : public QWidget {
public:
    explicit EditProfileCoverPreview(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(kCoverPreviewSide, kCoverPreviewSide);
        // The mask clips children too, which is what rounds the corners of the CoverView and the
        // spinner; the path drawn in paintEvent shapes only this widget's own background.
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), 16, 16);
        setMask(QRegion(round.toFillPolygon().toPolygon()));
        m_spinner = new Spinner({.size = 30, .lineWidth = 2.6}, this);
        m_spinner->setGeometry(rect());
        m_spinner->hide();
        followLook(this);
    }
    // Brings the preview to one of three states. While busy the old cover is deleted, even if an
    // address is still held, so that the ring underneath can be seen; the call made after the
    // upload builds a new CoverView, or none if the address is missing or empty.
    void display(bool busy, const std::optional<QString>& url, const QString& kind,
                 const std::optional<QString>& local) {
        m_spinner->setVisible(busy);
        const bool hasCover = !busy && url && !url->isEmpty();
        if (!hasCover) {
            // m_cover may already be null here, and deleting null does nothing.
            delete m_cover;
            m_cover = nullptr;
        } else if (!m_cover) {
            m_cover = new CoverView(*url, kind, local, this);
            m_cover->setGeometry(rect());
            m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child added to a parent that is already on screen stays hidden until it is shown,
            // and the cover is often created long after the page has opened.
            m_cover->show();
        } else {
            m_cover->setSource(*url, kind, local);
        }
        update();
    }
    CoverView* cover() const { return m_cover; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), 16, 16);
        // Draws only what lies below the children: a plain card behind the ring, else the gradient
        // and icon. An existing cover is a child widget and paints over the gradient, so it needs
        // no case of its own.
        if (!m_spinner->isHidden()) {
            p.fillPath(round, cardColor());
            return;
        }
        p.fillPath(round, accentGradient(accentColor(), QRectF(rect())));
        paintGlyph(p, QRectF(rect()), bold(icons::imageSquare), Qt::white, 34);
    }

private:
    Spinner* m_spinner;
    QPointer<CoverView> m_cover;
};

namespace {

// One cover button: a rounded box in the page colour with a hairline, an icon plate, the label and, for
// premium-only choices, the premium mark (shown to everyone).
class EditCoverButton : public Pressable {
public:
    EditCoverButton(Glyph icon, QString label, std::function<void()> onTap, bool danger, bool premium)
        : m_icon(icon)
        , m_label(std::move(label))
        , m_danger(danger)
        , m_premium(premium) {
        setTapAction(std::move(onTap));
        setPressScale(0.96);
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        followLook(this);
    }
    // Blocks or restores taps and redraws at the matching opacity. Hiding is a separate matter:
    // refreshCover hides the remove button when there is no cover, and dims all three while one is
    // being prepared.
    void setAvailable(bool available) {
        m_available = available;
        setAttribute(Qt::WA_TransparentForMouseEvents, !available);
        update();
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_available ? 1.0 : 0.5);
        // Half a pixel of inset puts the 1-px outline in the middle of a pixel row, so it stays
        // sharp and is not cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hairline(), 1));
        p.setBrush(Theme::current().background);
        p.drawRoundedRect(box, 14, 14);
        const QRectF plate(8, (height() - 28) / 2.0, 28, 28);
        paintIconPlate(p, plate, m_icon,
                       iconPlateLook({.icon = m_icon, .size = 28, .danger = m_danger}, Theme::current()));
        // The right limit of the label, moved left when the star is drawn. At a width of 200 it
        // starts at 190; the star takes 174 to 190 and the limit drops by 22 to 168, a 6-px gap.
        // The plate ends at 36, so the text runs from 46 to 168, 122 px, and is elided beyond
        // that.
        double right = width() - 10;
        if (m_premium) {
            paintGlyph(p, QRectF(right - 16, 0, 16, height()), fill(icons::star),
                       QColor::fromRgba(kPremiumGold), 16);
            right -= 22;
        }
        p.setFont(uiFont(14, 700));
        p.setPen(m_danger ? QColor::fromRgba(kEditDanger) : Theme::current().onSurface);
        const QRectF text(plate.right() + 10, 0, right - plate.right() - 10, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
    }

private:
    Glyph m_icon;
    QString m_label;
    bool m_danger;
    bool m_premium;
    bool m_available = true;
};

TextLabel* editNote(const QString& text) {
    auto* note = new TextLabel(text, {.size = 12.5, .role = TextRole::Subtle, .height = 1.3});
    note->setContentsMargins(6, 6, 6, 0);
    return note;
}

} // namespace

// ---------------------------------------------------------------- build the view

EditProfileScreen::EditProfileScreen(QWidget* parent)
    : Page(parent)
    , m_today([] { return QDate::currentDate(); })
    , m_videoLength([](QString path) { return videoDuration(std::move(path)); }) {
    setObjectName(QStringLiteral("editProfileScreen"));
    // From here on the page edits its own copies, so leaving without saving changes nothing in the
    // app state. m_coverLocal stays empty, since no file has been picked yet.
    const AppState& state = appState();
    if (state.birthday()) m_birthday = state.birthday()->date();
    m_avatarUrl = state.avatarUrl();
    m_coverUrl = state.coverUrl();
    m_coverKind = state.coverKind();
    // Must come after the fields are filled: buildView ends with the refresh calls that read them.
    buildView();
}

void EditProfileScreen::buildView() {
    const AppState& state = appState();
    // Tap and change handlers capture this guarded pointer instead of the bare this; it turns null
    // when the page is destroyed, and a late call then does nothing.
    QPointer<EditProfileScreen> self(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_done = new EditProfileDoneAction([self] {
        if (self && self->canSave()) fireAndForget(self->_save());
    });
    m_done->setObjectName(QStringLiteral("doneAction"));
    outer->addWidget(makePageBar(this, QStringLiteral("Профиль"), m_done));
    QVBoxLayout* column = addScrollColumn(outer, QMargins(16, 8, 16, 40));

    // The avatar has to exist before the first-name field: that field's change handler calls
    // refreshAvatar, which uses m_avatar and m_avatarBadge without a null check.
    column->addWidget(buildAvatar(), 0, Qt::AlignHCenter);
    column->addSpacing(22);
    column->addWidget(new SectionLabel(QStringLiteral("Обложка профиля · 1:1")));
    column->addSpacing(8);
    column->addWidget(buildCoverCard());
    column->addWidget(
        editNote(QStringLiteral("Фото обрежется по центру в квадрат. Видео-обложка — с Premium.")));

    column->addSpacing(20);
    column->addWidget(new SectionLabel(QStringLiteral("Имя")));
    column->addSpacing(8);
    m_firstName = new AppTextField(
        QStringLiteral("Имя"),
        {.prefixIcon = bold(icons::user), .maxLength = 64, .onChange = [self](const QString&) {
             if (self) self->refreshAvatar();
         }});
    m_firstName->setObjectName(QStringLiteral("firstNameField"));
    // The change handler redraws the avatar with each edit, so the name shown there follows the
    // typing.
    m_firstName->setText(state.displayName());
    column->addWidget(m_firstName);
    column->addSpacing(10);
    m_lastName = new AppTextField(QStringLiteral("Фамилия (необязательно)"),
                                  {.prefixIcon = bold(icons::user), .maxLength = 64});
    m_lastName->setObjectName(QStringLiteral("lastNameField"));
    m_lastName->setText(state.lastName());
    column->addWidget(m_lastName);

    column->addSpacing(20);
    column->addWidget(new SectionLabel(QStringLiteral("О себе")));
    column->addSpacing(8);
    // Typing goes on past the limit (the counter turns red and saving refuses); only a paste beyond any bio
    // is cut.
    m_bio = new AppTextField(QStringLiteral("Пара слов о себе"), {.prefixIcon = bold(icons::info),
                                                                  .maxLines = 3,
                                                                  .maxLength = int(textbounds::kPreview),
                                                                  .onChange = [self](const QString&) {
                                                                      if (self) self->refreshBioCounter();
                                                                  }});
    m_bio->setObjectName(QStringLiteral("bioField"));
    m_bio->setText(state.bio());
    column->addWidget(m_bio);
    m_bioCounter = new TextLabel(QString(), {.size = 12.5, .role = TextRole::Subtle});
    m_bioCounter->setObjectName(QStringLiteral("bioCounter"));
    m_bioCounter->setContentsMargins(6, 6, 6, 0);
    column->addWidget(m_bioCounter);

    column->addSpacing(20);
    column->addWidget(new SectionLabel(QStringLiteral("Юзернейм")));
    column->addSpacing(8);
    m_handle =
        new AppTextField(QStringLiteral("юзернейм"),
                         {.prefixIcon = bold(icons::at), .maxLength = 32, .prefixText = QStringLiteral("@")});
    m_handle->setObjectName(QStringLiteral("handleField"));
    m_handle->setText(state.handle().value_or(QString()));
    column->addWidget(m_handle);
    column->addWidget(editNote(QStringLiteral("По юзернейму тебя найдут в поиске, не зная номера и почты.")));

    column->addSpacing(20);
    column->addWidget(buildContacts());

    column->addSpacing(26);
    m_save = new PrimaryButton(QStringLiteral("Сохранить"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save);
    column->addStretch(1);

    // These calls need every widget above. They fill in what the build left open: the preview, the
    // counter text, the birthday tile and the save button's tap action.
    refreshAvatar();
    refreshCover();
    refreshBioCounter();
    refreshBirthday();
    refreshSaveActions();
}

QWidget* EditProfileScreen::buildAvatar() {
    QPointer<EditProfileScreen> self(this);
    auto* holder = new QWidget;
    holder->setFixedSize(kEditAvatarSize, kEditAvatarSize);
    m_avatar = new Avatar(QString(), kEditAvatarSize, holder);
    // The picture and the badge both pass the mouse on, so a tap anywhere in the square reaches
    // the Pressable built around the holder.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge = new EditAvatarBadge(holder);
    badge->move(kEditAvatarSize - badge->width(), kEditAvatarSize - badge->height());
    // Kept as a plain QWidget pointer because the badge class is local to this source file;
    // refreshAvatar casts it back with static_cast, so nothing but an EditAvatarBadge may be
    // stored here.
    m_avatarBadge = badge;
    auto* button = new Pressable(holder, [self] {
        // A second pick is refused while a picture is going up, so two uploads cannot compete for
        // m_avatarUrl.
        if (self && !self->m_avatarUploading) fireAndForget(self->_pickAvatar());
    });
    button->setPressScale(0.96);
    button->setFixedSize(kEditAvatarSize, kEditAvatarSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QStringLiteral("avatarButton"));
    m_avatarButton = button;
    return button;
}

QWidget* EditProfileScreen::buildCoverCard() {
    QPointer<EditProfileScreen> self(this);
    auto* card = new SectionCard;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_coverPreview = new EditProfileCoverPreview;
    m_coverPreview->setObjectName(QStringLiteral("coverPreview"));
    row->addWidget(m_coverPreview, 0, Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* photo = new EditCoverButton(
        bold(icons::image), QStringLiteral("Фото"),
        [self] {
            if (self) fireAndForget(self->_pickCoverPhoto());
        },
        false, false);
    photo->setObjectName(QStringLiteral("coverPhotoButton"));
    auto* video = new EditCoverButton(
        bold(icons::videoCamera), QStringLiteral("Видео до 15 с"),
        [self] {
            // Premium is not checked here. The button works for everybody, and _pickCoverVideo
            // decides between the gate and the picker.
            if (self) fireAndForget(self->_pickCoverVideo());
        },
        false, true);
    video->setObjectName(QStringLiteral("coverVideoButton"));
    auto* remove = new EditCoverButton(
        bold(icons::trash), QStringLiteral("Убрать"),
        [self] {
            if (self) self->removeCover();
        },
        true, false);
    remove->setObjectName(QStringLiteral("coverRemoveButton"));
    // All three must be EditCoverButton objects, since refreshCover casts them back without
    // checking.
    m_coverPhoto = photo;
    m_coverVideo = video;
    m_coverRemove = remove;
    buttons->addWidget(photo);
    buttons->addWidget(video);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons, 1);
    card->addRow(content);
    return card;
}

QWidget* EditProfileScreen::buildContacts() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(QStringLiteral("Контакты")));
    column->addSpacing(8);
    m_phone = new AppTextField(
        QStringLiteral("Телефон (необязательно)"),
        {.prefixIcon = bold(icons::phone), .maxLength = 32, .keyboard = KeyboardKind::Phone});
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setText(appState().phone());
    column->addWidget(m_phone);
    column->addSpacing(10);
    auto* card = new SectionCard;
    // The row starts empty. refreshBirthday puts a tile into this holder and later swaps it for
    // another, so the card itself never has to be rebuilt.
    auto* holder = new QWidget;
    m_birthdayHolder = new QVBoxLayout(holder);
    m_birthdayHolder->setContentsMargins(0, 0, 0, 0);
    card->addRow(holder);
    column->addWidget(card);
    column->addWidget(editNote(QStringLiteral(
        "Кто видит телефон, фото, описание и день рождения — настраивается в «Конфиденциальности».")));
    return box;
}

void EditProfileScreen::refreshAvatar() {
    const QString first = m_firstName ? m_firstName->text() : appState().displayName();
    // A missing address and an empty one both mean no picture; _pickAvatar stores an empty one
    // when the user removes the photo.
    const bool hasPicture = m_avatarUrl && !m_avatarUrl->isEmpty();
    m_avatar->setName(first.trimmed());
    m_avatar->setOptions({.picture = hasPicture ? m_avatarUrl : std::nullopt, .accent = true});
    static_cast<EditAvatarBadge*>(m_avatarBadge)->setBusy(m_avatarUploading);
}

void EditProfileScreen::refreshCover() {
    const bool hasCover = m_coverUrl && !m_coverUrl->isEmpty();
    // An address held without a kind is treated as an image, the same default _save uses when it
    // sends the cover.
    m_coverPreview->display(m_coverBusy, m_coverUrl, m_coverKind.value_or(QStringLiteral("image")),
                            m_coverLocal);
    m_coverRemove->setVisible(hasCover);
    for (QWidget* button : {m_coverPhoto, m_coverVideo, m_coverRemove})
        static_cast<EditCoverButton*>(button)->setAvailable(!m_coverBusy);
}

void EditProfileScreen::refreshBioCounter() {
    if (!m_bioCounter) return; // the bio's first text arrives before the counter exists
    // Counts the raw text in UTF-16 units, so an emoji outside the basic plane counts as two.
    // _save compares the same raw size, spaces at the ends included, so the counter is red exactly
    // when saving would refuse the bio. Without premium 140 still passes, and 141 shows "141/140"
    // in red.
    const int length = int(m_bio->text().size());
    const int limit = _bioLimit();
    QString text = QStringLiteral("%1/%2").arg(length).arg(limit);
    if (!appState().isPremium()) text += QStringLiteral(" · с Premium — до 300");
    m_bioCounter->setText(text);
    TextLook look = m_bioCounter->look();
    // Setting the colour to nullopt when the length is back in range is what removes the red
    // again.
    look.color = length > limit ? std::optional<QColor>(QColor::fromRgba(kEditDanger)) : std::nullopt;
    m_bioCounter->setLook(look);
}

// Builds a fresh tile instead of changing the old one, because the title, the subtitle and the
// trailing clear button all depend on whether a date is set.
void EditProfileScreen::refreshBirthday() {
    QPointer<EditProfileScreen> self(this);
    // Later, not now: the tap that changed the birthday may still be inside the old tile.
    if (m_birthdayTile) {
        // deleteLater waits for the event loop, so the old tile is hidden at once; a hidden widget
        // takes no room in the layout, and the two tiles are not seen together.
        m_birthdayTile->hide();
        m_birthdayTile->deleteLater();
    }
    QWidget* trailing = nullptr;
    // The clear button exists only while there is a date to clear; without one the tile gets no
    // trailing widget.
    if (m_birthday) {
        trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* clear = new IconButton(
            bold(icons::x),
            [self] {
                if (self) self->clearBirthday();
            },
            18);
        clear->setColor(subtleText());
        clear->setObjectName(QStringLiteral("clearBirthday"));
        row->addWidget(clear);
        auto* chevron = new GlyphBox(bold(icons::caretRight), subtleText(), 16);
        row->addWidget(chevron);
    }
    auto* tile = new SettingsTile(
        bold(icons::cake), m_birthday ? profileDateText(*m_birthday) : QStringLiteral("День рождения"),
        {.subtitle = m_birthday ? QStringLiteral("День рождения") : QStringLiteral("Не указан"),
         .trailing = trailing,
         .onTap = [self] {
             if (self) fireAndForget(self->_pickBirthday());
         }});
    tile->setObjectName(QStringLiteral("birthdayTile"));
    m_birthdayHolder->addWidget(tile);
    m_birthdayTile = tile;
}

// The one condition for both save actions. Code that changes any of these three flags must call
// refreshSaveActions afterwards, or the buttons keep showing the previous state.
bool EditProfileScreen::canSave() const {
    return !m_saving && !m_avatarUploading && !m_coverBusy;
}

QWidget* EditProfileScreen::doneAction() const {
    return m_done;
}

void EditProfileScreen::refreshSaveActions() {
    QPointer<EditProfileScreen> self(this);
    m_done->setAvailable(canSave());
    m_save->setLoading(m_saving);
    // Without a tap action the button shows at half opacity: it waits for the upload.
    if (m_saving || canSave())
        m_save->setTapAction([self] {
            if (self && self->canSave()) fireAndForget(self->_save());
        });
    else
        m_save->setTapAction({});
}

int EditProfileScreen::_bioLimit() const {
    // Asked anew at each call, so if premium starts or ends while the page is open, the next
    // counter refresh and the check in _save use the new limit.
    return appState().isPremium() ? kBioLimitPremium : kBioLimit;
}

QDate EditProfileScreen::defaultBirthdayStart(const QDate& today) {
    return today.addYears(-18);
}

// ---------------------------------------------------------------- act

void EditProfileScreen::removeCover() {
    // A cover on its way up would set these fields again when it finishes, so removal is refused
    // until then.
    if (m_coverBusy) return;
    m_coverUrl.reset();
    m_coverKind.reset();
    m_coverLocal.reset();
    // Marks the cover as touched. Without this _save would leave the cover out of the request and
    // the old one would stay on the server.
    m_coverChanged = true;
    refreshCover();
}

void EditProfileScreen::clearBirthday() {
    m_birthday.reset();
    refreshBirthday();
}

// The server address of the uploaded file; a failure is shown and gives nothing.
QCoro::Task<std::optional<QString>> EditProfileScreen::upload(QString path) {
    // The page can be closed during the transfer. An empty result may therefore mean either a
    // failure or a page that is gone, and callers must test their own pointer before they touch a
    // member.
    QPointer<EditProfileScreen> self(this);
    const auto reply = co_await attempt(Api::uploadPath(path));
    if (!self) co_return std::nullopt;
    if (!reply) {
        toast(this, reply.error(), true);
        co_return std::nullopt;
    }
    const QJsonValue url = reply->value(QLatin1String("url"));
    // A reply that arrives without a usable address counts as a failure too; otherwise an empty
    // string would be taken for "no picture".
    if (!url.isString() || url.toString().isEmpty()) {
        toast(this, QStringLiteral("Что-то пошло не так"), true);
        co_return std::nullopt;
    }
    co_return url.toString();
}

QCoro::Task<> EditProfileScreen::_pickAvatar() {
    QPointer<EditProfileScreen> self(this);
    // Worked out before the sheet opens and captured by value, so the builder does not reach back
    // into the page.
    const bool hasPicture = m_avatarUrl && !m_avatarUrl->isEmpty();
    const QString removeChoice = QStringLiteral("remove");
    const SheetBuilder build = [hasPicture, removeChoice](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("avatarSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        auto* gallery = new SheetItem(bold(icons::images), QStringLiteral("Выбрать из галереи"),
                                      [sheet] { sheet->closeWith(int(MediaSource::Gallery)); });
        gallery->setObjectName(QStringLiteral("avatarGallery"));
        column->addWidget(gallery);
        auto* camera = new SheetItem(bold(icons::camera), QStringLiteral("Сделать фото"),
                                     [sheet] { sheet->closeWith(int(MediaSource::Camera)); });
        camera->setObjectName(QStringLiteral("avatarCamera"));
        column->addWidget(camera);
        if (hasPicture) {
            auto* remove = new SheetItem(
                bold(icons::trash), QStringLiteral("Удалить фото"),
                [sheet, removeChoice] { sheet->closeWith(removeChoice); }, true);
            remove->setObjectName(QStringLiteral("avatarRemove"));
            column->addWidget(remove);
        }
        return box;
    };
    // The sheet answers with one of two types: a MediaSource as int, or the string "remove". An
    // invalid value means it was closed without a choice.
    const QVariant choice = co_await showAppSheetValue(this, build);
    if (!self || !choice.isValid()) co_return;
    // Comparing as text is enough to tell them apart, since an int turns into digits and can never
    // equal "remove".
    if (choice.toString() == removeChoice) {
        // Nothing is sent now. The empty address only reaches the server through _save, and as no
        // upload starts, the save actions need no refresh.
        m_avatarUrl = QString();
        refreshAvatar();
        co_return;
    }
    const auto source = MediaSource(choice.toInt());
    const auto picked = co_await attempt(MediaPicker::instance().pickImage(this, source, 88, 1080));
    if (!self) co_return;
    // Two levels to unpack: picked itself is empty when the picker failed, with an error to show;
    // the optional inside it is empty when nothing was chosen, which ends quietly.
    if (!picked) co_return toast(this, picked.error(), true);
    if (!*picked) co_return;

    // Set before the first wait of the upload, so there is no moment in which _save could run with
    // the old address.
    m_avatarUploading = true;
    refreshAvatar();
    refreshSaveActions();
    const std::optional<QString> url = co_await upload(**picked);
    if (!self) co_return;
    // After a failed upload the previous address stays in place; upload has already shown the
    // error. The flag below is cleared either way, or saving would stay locked.
    if (url) m_avatarUrl = *url;
    m_avatarUploading = false;
    refreshAvatar();
    refreshSaveActions();
}

QCoro::Task<> EditProfileScreen::_pickCoverPhoto() {
    QPointer<EditProfileScreen> self(this);
    if (m_coverBusy) co_return;
    const auto picked =
        co_await attempt(MediaPicker::instance().pickImage(this, MediaSource::Gallery, 92, 1600));
    if (!self) co_return;
    if (!picked) co_return toast(this, picked.error(), true);
    // The flag is tested again because it is not set while the picker is open, and another cover
    // pick may have started in that time.
    if (!*picked || m_coverBusy) co_return;

    m_coverBusy = true;
    refreshCover();
    refreshSaveActions();
    // The square copy is what goes up, not the picked file, and its path is also kept as the local
    // source of the preview.
    const auto square = co_await attempt(cropSquare(**picked));
    if (!self) co_return;
    if (!square) toast(this, square.error(), true);
    std::optional<QString> url;
    if (square) url = co_await upload(*square);
    if (!self) co_return;
    // Address, kind, local file and the changed mark are set together, so that they always
    // describe the same cover. On failure all four keep their former values.
    if (url) {
        m_coverUrl = *url;
        m_coverKind = QStringLiteral("image");
        m_coverLocal = *square;
        m_coverChanged = true;
    }
    m_coverBusy = false;
    refreshCover();
    refreshSaveActions();
}

QCoro::Task<> EditProfileScreen::_pickCoverVideo() {
    QPointer<EditProfileScreen> self(this);
    if (m_coverBusy) co_return;
    // Tested before the picker opens, so a user without premium sees the gate instead of choosing
    // a video in vain.
    if (!appState().isPremium()) {
        premiumGate(this, QStringLiteral("Видео-обложка"));
        co_return;
    }
    const auto chosen =
        co_await attempt(MediaPicker::instance().pickVideo(this, MediaSource::Gallery, kCoverVideoPickSec));
    if (!self) co_return;
    if (!chosen) co_return toast(this, chosen.error(), true);
    const std::optional<QString> picked = *chosen;
    if (!picked || m_coverBusy) co_return;

    m_coverBusy = true;
    refreshCover();
    refreshSaveActions();
    // A copy held by the coroutine: the callable stays alive during the wait even if the page, and
    // m_videoLength with it, is destroyed.
    const VideoLengthFn measure = m_videoLength;
    const std::optional<qint64> length = co_await measure(*picked);
    if (!self) co_return;
    std::optional<QString> url;
    // A length that could not be measured is refused like one that is too long. The limit is 15500
    // ms, so a clip of 15400 ms goes up and one of 15501 ms does not.
    if (!length || *length > kMaxCoverVideoMs)
        toast(this, QStringLiteral("Видео должно быть не длиннее 15 секунд"), true);
    else
        url = co_await upload(*picked);
    if (!self) co_return;
    if (url) {
        m_coverUrl = *url;
        m_coverKind = QStringLiteral("video");
        m_coverLocal = picked;
        m_coverChanged = true;
    }
    // Reached after a refusal, a failure and a success alike, so the preview and the save actions
    // come back in each case.
    m_coverBusy = false;
    refreshCover();
    refreshSaveActions();
}

QCoro::Task<> EditProfileScreen::_pickBirthday() {
    QPointer<EditProfileScreen> self(this);
    // Read once, so the last selectable day and the default start are based on the same date even
    // around midnight.
    const QDate today = m_today();
    const DatePickOptions options{.title = QStringLiteral("День рождения"),
                                  .first = kFirstBirthday,
                                  .last = today,
                                  .initial = m_birthday.value_or(defaultBirthdayStart(today)),
                                  .name = QStringLiteral("birthdayCalendar")};
    const std::optional<QDate> chosen = co_await pickDate(this, options);
    // Closing the calendar without a choice keeps the current birthday; clearing it is the job of
    // clearBirthday.
    if (!self || !chosen) co_return;
    m_birthday = *chosen;
    refreshBirthday();
}

QCoro::Task<> EditProfileScreen::_save() {
    QPointer<EditProfileScreen> self(this);
    // An upload still running would leave the old address in what is sent.
    if (!canSave()) co_return;
    // All checks run before m_saving is set, so a refused input needs no clean-up and leaves the
    // form as it is.
    const QString first = m_firstName->text().trimmed();
    if (first.isEmpty()) {
        toast(this, QStringLiteral("Имя не может быть пустым"), true);
        co_return;
    }
    const int limit = _bioLimit();
    if (m_bio->text().size() > limit) {
        toast(this, QStringLiteral("О себе — до %1 символов").arg(limit), true);
        co_return;
    }
    QString handle = m_handle->text().trimmed();
    // The field already shows an @, but a typed or pasted one is accepted: "@anna_1" becomes
    // "anna_1". Only one is dropped, so "@@anna" keeps an @ and fails the pattern.
    if (handle.startsWith(QLatin1Char('@'))) handle.remove(0, 1);
    static const QRegularExpression handlePattern(QStringLiteral("^[a-zA-Z0-9_]{3,32}$"));
    // An empty handle passes and is simply not sent, which leaves the present one unchanged. "ab"
    // is refused for having fewer than 3 characters.
    if (!handle.isEmpty() && !handlePattern.match(handle).hasMatch()) {
        toast(this, QStringLiteral("Юзернейм: 3–32 символа, латиница, цифры и _"), true);
        co_return;
    }

    // Set before the first wait, so a second tap finds canSave false and cannot start a parallel
    // save.
    m_saving = true;
    refreshSaveActions();
    // Each exit below has to run this while the page still exists, or both actions stay locked. It
    // uses the bare this, so it may only be called after the test of self.
    const auto finish = [this] {
        m_saving = false;
        refreshSaveActions();
    };
    // The handle has its own request and goes first: if the server refuses it, the save ends here
    // and none of the other fields have been sent.
    if (!handle.isEmpty() && handle != appState().handle().value_or(QString())) {
        const auto taken = co_await attempt(Api::setHandle(handle));
        if (!self) co_return;
        if (!taken) {
            toast(this, taken.error(), true);
            co_return finish();
        }
        // Applied at once instead of at the end, because the handle is already changed on the
        // server even if the second request fails.
        appState().applyServerUser(*taken);
    }

    // These fields are sent whether edited or not. An empty string stands for a cleared value, for
    // example the birthday after clearBirthday.
    JsonBody fields{{QStringLiteral("display_name"), first},
                    {QStringLiteral("last_name"), m_lastName->text().trimmed()},
                    {QStringLiteral("bio"), m_bio->text().trimmed()},
                    {QStringLiteral("phone"), m_phone->text().trimmed()},
                    {QStringLiteral("birthday"), m_birthday ? m_birthday->toString(Qt::ISODate) : QString()},
                    {QStringLiteral("avatar_url"), m_avatarUrl.value_or(QString())}};
    // The cover is sent only after a change. A new video gives its address and the kind "video"; a
    // removed cover gives an empty address and no kind.
    if (m_coverChanged) {
        const bool hasCover = m_coverUrl && !m_coverUrl->isEmpty();
        fields.add(QStringLiteral("cover_url"), hasCover ? *m_coverUrl : QString());
        if (hasCover) fields.add(QStringLiteral("cover_kind"), m_coverKind.value_or(QStringLiteral("image")));
    }
    const auto saved = co_await attempt(Api::updateMe(fields));
    if (!self) co_return;
    // On failure the page stays open with everything the user entered, ready for another try.
    if (!saved) {
        toast(this, saved.error(), true);
        co_return finish();
    }
    appState().applyServerUser(*saved);
    toast(this, QStringLiteral("Профиль сохранён"));
    finish();
    // Comes last because it ends the page's life on screen; nothing after it touches a member.
    closePage(this, QVariant());
}
