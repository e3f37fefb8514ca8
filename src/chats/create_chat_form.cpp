/*
 * Builds the form for a new group or channel, keeps the choices made in it, and sends them to the
 * server in one request. One flag set at construction picks the wording, icons and chat type. The
 * view is built once; after that, small refresh methods bring the avatar, the type rows and the
 * member list in line with the fields. Picking members, uploading a picture and creating the chat
 * are coroutines that check after each wait that the form still exists. A successful creation
 * closes the page with the server's reply as its result.
 */
#include "chats/create_chat_form.h"

#include "chats/user_picker.h"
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

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using records::idOf;

} // namespace

// A type row: icon, title and subtitle, and the round marker of the choice.
class TypeChoiceRow : public Pressable {
public:
    TypeChoiceRow(Glyph icon, QString title, QString subtitle, std::function<void()> onTap)
        : Pressable(nullptr)
        , m_icon(icon)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle)) {
        setPressScale(0.99);
        setTapAction(std::move(onTap));
        setFixedHeight(64);
        followLook(this);
    }
    void setChosen(bool chosen) {
        // The marker and the icon colour are drawn from this flag, so a change needs a repaint.
        m_chosen = chosen;
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_chosen ? accentColor() : subtleText();
        paintGlyph(p, QRectF(16, 0, 24, height()), m_icon, tint, 22);
        p.setFont(uiFont(15, 600));
        p.setPen(roleColor(TextRole::Main));
        // The text starts at 54, past the icon that ends at 40, and stops 50 short of the right
        // edge. The marker begins 38 from that edge, which leaves a gap of 12.
        p.drawText(QRectF(54, 12, width() - 54 - 50, 20), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(uiFont(13));
        p.setPen(subtleText());
        p.drawText(QRectF(54, 33, width() - 54 - 50, 18), Qt::AlignLeft | Qt::AlignVCenter, m_subtitle);
        // The chosen state is shown by the thickness of the ring alone: 7 leaves a hole 8 wide in
        // the 22 wide marker, 2 leaves one 18 wide.
        const double ring = m_chosen ? 7 : 2;
        const QRectF marker(width() - 16 - 22, (height() - 22) / 2.0, 22, 22);
        p.setPen(QPen(tint, ring));
        p.setBrush(Qt::NoBrush);
        // A pen draws half its width on either side of the outline, so the outline is moved
        // inwards by half the ring. Both states then have the same outer size of 22.
        p.drawEllipse(marker.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    Glyph m_icon;
    QString m_title, m_subtitle;
    bool m_chosen = false;
};

std::optional<QString> chatLinkName(const QString& typed) {
    QString name = typed.trimmed();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    // Only the first "@" goes, wherever it stands: "@my_team" becomes "my_team", while "@@my_team"
    // keeps one and fails the pattern.
    if (at >= 0) name.remove(at, 1);
    // The first letter plus 3 to 31 more characters makes 4 to 32 in all, the range named in the
    // message of _create: "abc" is refused, "abcd" accepted. Being static, the pattern is compiled
    // once.
    static const QRegularExpression valid(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]{3,31}$"));
    if (!valid.match(name).hasMatch()) return std::nullopt;
    return name;
}

CreateChatForm* createGroupScreen() {
    return new CreateChatForm(false);
}

CreateChatForm* createChannelScreen() {
    return new CreateChatForm(true);
}

// ---------------------------------------------------------------- build the view

CreateChatForm::CreateChatForm(bool channel, QWidget* parent)
    : Page(parent)
    , m_channel(channel) {
    setObjectName(channel ? QStringLiteral("createChannelScreen") : QStringLiteral("createGroupScreen"));
    buildView();
}

void CreateChatForm::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        makePageBar(this, m_channel ? QStringLiteral("Новый канал") : QStringLiteral("Новая группа")));
    QVBoxLayout* column = addScrollColumn(outer, QMargins(16, 8, 16, 32));
    // The callbacks below capture this guarded pointer instead of this, so one that runs after the
    // form is deleted does nothing.
    QPointer<CreateChatForm> self(this);

    // 1. Picture and title.
    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(14);
    m_avatar = new Avatar(QStringLiteral("?"), 78);
    // The picture lets mouse events through, so that the surrounding button receives the tap.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* avatarButton = new Pressable(m_avatar, [self] {
        // Taps are ignored while an upload is running.
        if (self && !self->m_uploading) fireAndForget(self->_pickAvatar());
    });
    avatarButton->setObjectName(QStringLiteral("avatarButton"));
    avatarButton->setFixedSize(78, 78);
    // Covers the whole avatar and starts hidden; refreshAvatar shows it for as long as m_uploading
    // is true.
    m_avatarSpinner = new Spinner({.size = 28, .lineWidth = 2.6, .colour = QColor(Qt::white)}, avatarButton);
    m_avatarSpinner->setGeometry(0, 0, 78, 78);
    m_avatarSpinner->hide();
    headRow->addWidget(avatarButton);
    // Every edit of the title refreshes the avatar, which takes its name from this field.
    m_title =
        new AppTextField(m_channel ? QStringLiteral("Название канала") : QStringLiteral("Название группы"),
                         {.maxLength = 128, .autofocus = true, .onChange = [self](const QString&) {
                              if (self) self->refreshAvatar();
                          }});
    m_title->setObjectName(QStringLiteral("titleField"));
    headRow->addWidget(m_title, 1);
    column->addWidget(new FadeSlideIn(head, 0, 12));
    column->addSpacing(14);

    // 2. Description.
    m_description = new AppTextField(QStringLiteral("Описание (необязательно)"),
                                     {.prefixIcon = bold(icons::info), .maxLines = 3, .maxLength = 500});
    m_description->setObjectName(QStringLiteral("descriptionField"));
    column->addWidget(new FadeSlideIn(m_description, 50, 12));
    column->addSpacing(22);

    // 3. The type, with the link name while public.
    auto* typeBox = new QWidget;
    auto* typeColumn = new QVBoxLayout(typeBox);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(8);
    typeColumn->addWidget(
        new SectionLabel(m_channel ? QStringLiteral("Тип канала") : QStringLiteral("Тип группы")));
    m_privateRow = new TypeChoiceRow(bold(icons::lock), QStringLiteral("Частный"),
                                     QStringLiteral("Вход только по ссылке-приглашению"), [self] {
                                         if (self) self->setPublic(false);
                                     });
    m_privateRow->setObjectName(QStringLiteral("privateRow"));
    m_publicRow = new TypeChoiceRow(bold(icons::globe), QStringLiteral("Публичный"),
                                    QStringLiteral("Найдут через поиск по @ссылке"), [self] {
                                        if (self) self->setPublic(true);
                                    });
    m_publicRow->setObjectName(QStringLiteral("publicRow"));
    typeColumn->addWidget(new SectionCard({m_privateRow, m_publicRow}));
    m_handleBox = new QWidget;
    auto* handleLayout = new QVBoxLayout(m_handleBox);
    handleLayout->setContentsMargins(0, 4, 0, 0);
    // The limit of 32 equals the longest name that chatLinkName accepts.
    m_handle =
        new AppTextField(QStringLiteral("ссылка (напр. my_team)"),
                         {.prefixIcon = bold(icons::at), .maxLength = 32, .prefixText = QStringLiteral("@")});
    m_handle->setObjectName(QStringLiteral("handleField"));
    handleLayout->addWidget(m_handle);
    m_handleBox->hide();
    typeColumn->addWidget(m_handleBox);
    column->addWidget(new FadeSlideIn(typeBox, 100, 12));
    column->addSpacing(22);

    // 4. Members.
    auto* membersBox = new QWidget;
    auto* membersOuter = new QVBoxLayout(membersBox);
    membersOuter->setContentsMargins(0, 0, 0, 0);
    membersOuter->setSpacing(8);
    // Created empty, because rebuildMembers writes the text together with the count.
    m_membersLabel = new TextLabel(QString(), {.size = 12.5, .weight = 800, .role = TextRole::Subtle});
    m_membersLabel->setObjectName(QStringLiteral("membersLabel"));
    m_membersLabel->setContentsMargins(6, 0, 0, 0);
    membersOuter->addWidget(m_membersLabel);
    auto* membersHolder = new QWidget;
    // The member card has a layout of its own, so rebuildMembers can empty it without touching the
    // label above.
    m_membersColumn = new QVBoxLayout(membersHolder);
    m_membersColumn->setContentsMargins(0, 0, 0, 0);
    membersOuter->addWidget(membersHolder);
    column->addWidget(new FadeSlideIn(membersBox, 150, 12));
    column->addSpacing(26);

    // 5. The main button.
    m_button = new PrimaryButton(
        m_channel ? QStringLiteral("Создать канал") : QStringLiteral("Создать группу"), [self] {
            if (self) fireAndForget(self->_create());
        });
    m_button->setObjectName(QStringLiteral("createButton"));
    m_button->setIcon(m_channel ? bold(icons::megaphone) : bold(icons::users));
    column->addWidget(m_button);
    column->addStretch(1);

    // These three calls set the first state and must come last: they use the type rows, the link
    // box, the title, the avatar and the member column, which all have to exist by then.
    setPublic(false);
    refreshAvatar();
    rebuildMembers();
}

// Redraws the avatar from the title, the picture and the upload flag. A blank title gives the name
// "?". Without a picture the avatar shows a camera in the accent colour as the invitation to pick
// one.
void CreateChatForm::refreshAvatar() {
    const QString title = m_title->text().trimmed();
    m_avatar->setName(title.isEmpty() ? QStringLiteral("?") : title);
    if (m_picture)
        m_avatar->setOptions(
            {.picture = m_picture, .icon = m_channel ? bold(icons::megaphone) : bold(icons::users)});
    else
        m_avatar->setOptions({.icon = bold(icons::camera), .accent = true});
    m_avatarSpinner->setVisible(m_uploading);
}

QString CreateChatForm::membersLabel() const {
    // A group also counts the person who creates it, who is not in m_members: with two people
    // picked a group shows 3 and a channel 2.
    return m_channel ? QStringLiteral("Подписчики · ") + QString::number(m_members.size())
                     : QStringLiteral("Участники · ") + QString::number(m_members.size() + 1);
}

void CreateChatForm::rebuildMembers() {
    m_membersLabel->setText(membersLabel());
    // takeAt hands the layout item to the caller, so it is deleted here. The widget goes through
    // deleteLater because this may run from a tap on a remove button inside that very card, whose
    // handler has not returned yet.
    while (QLayoutItem* item = m_membersColumn->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    QPointer<CreateChatForm> self(this);
    auto* card = new SectionCard;
    auto* invite = new SettingsTile(
        bold(icons::userPlus),
        m_channel ? QStringLiteral("Пригласить людей") : QStringLiteral("Добавить участников"),
        {.subtitle = m_channel ? QStringLiteral("Можно позже — по ссылке") : QString(),
         .onTap =
             [self] {
                 if (self) fireAndForget(self->_pickMembers());
             },
         .chevron = false});
    invite->setObjectName(QStringLiteral("inviteRow"));
    card->addRow(invite);
    for (const QJsonObject& user : m_members) {
        const QString id = idOf(user);
        auto* row = new ListRow;
        row->setObjectName(QStringLiteral("member-") + id);
        row->setTitle(userName(user));
        row->setTitleFont(15, 600);
        // The button holds the person's id rather than a list position, since positions shift when
        // somebody above is removed.
        auto* remove = new IconButton(bold(icons::x), [self, id] {
            if (self) self->removeMember(id);
        });
        remove->setObjectName(QStringLiteral("removeMember"));
        row->setTrailing(remove);
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(14, 6, 0, 6);
        line->setSpacing(0);
        // A picture address that is absent, empty or not a string counts as no picture.
        const QJsonValue picture = user.value(QLatin1String("avatar_url"));
        auto* avatar = new Avatar(userName(user), 40,
                                  {.picture = picture.isString() && !picture.toString().isEmpty()
                                                  ? std::optional<QString>(picture.toString())
                                                  : std::nullopt});
        line->addWidget(avatar);
        line->addWidget(row, 1);
        card->addRow(box);
    }
    m_membersColumn->addWidget(card);
}

// ---------------------------------------------------------------- act

void CreateChatForm::setPublic(bool value) {
    // The flag, both markers and the link box change together here. Text in the link field
    // survives a switch to private and back, but _create reads it only while the type is public.
    m_public = value;
    m_privateRow->setChosen(!value);
    m_publicRow->setChosen(value);
    m_handleBox->setVisible(value);
}

void CreateChatForm::removeMember(const QString& userId) {
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (idOf(m_members.at(i)) == userId) {
            m_members.removeAt(i);
            break;
        }
    }
    rebuildMembers();
}

QCoro::Task<> CreateChatForm::_pickMembers() {
    QPointer<CreateChatForm> self(this);
    PickUsersOptions options;
    options.action = QStringLiteral("Готово");
    options.allowEmpty = true;
    options.multi = true;
    options.includeBots = false;
    // People already picked are passed as excluded, because the append below does not look for
    // duplicates itself.
    for (const QJsonObject& user : m_members)
        options.exclude.insert(idOf(user));
    const QString title =
        m_channel ? QStringLiteral("Пригласить подписчиков") : QStringLiteral("Участники группы");
    const std::optional<QList<QJsonObject>> chosen = co_await pickUsers(this, title, options);
    // No value means the picker gave no choice, and the list stays as it was. An empty list is a
    // valid answer that adds nobody.
    if (!self || !chosen) co_return;
    m_members.append(*chosen);
    rebuildMembers();
}

QCoro::Task<std::optional<QString>> uploadChatPicture(QWidget* owner, std::function<void(bool)> uploading,
                                                      QString pickRefusal) {
    QPointer<QWidget> self(owner);
    // The result has two layers: attempt reports a failure of the picker, which is toasted, while
    // a success may still hold no files, which ends quietly.
    const auto picked = co_await attempt(FilePickers::instance().pickImages(owner, false));
    if (!picked) {
        if (self) toast(owner, pickRefusal.isEmpty() ? picked.error() : pickRefusal, true);
        co_return std::nullopt;
    }
    const std::optional<QStringList>& files = *picked;
    if (!self || !files || files->isEmpty()) co_return std::nullopt;
    // If scaling yields no path, the picked file is uploaded as it is.
    const QString path = scaleImageForUpload(files->first(), kChatPictureStep).value_or(files->first());
    // No check of the owner is needed just before this call, as nothing has been awaited since the
    // last one.
    uploading(true);
    const auto reply = co_await attempt(Api::uploadPath(path));
    std::optional<QString> address;
    if (reply) {
        // A reply without a usable "url" string leaves the address empty, so the caller gets
        // nothing and no toast is shown.
        const QJsonValue url = reply->value(QLatin1String("url"));
        if (url.isString() && !url.toString().isEmpty()) address = url.toString();
    } else if (self) {
        toast(owner, reply.error(), true);
    }
    // The callback may use the owner's members, so it is skipped once the owner is gone. It runs
    // after a failed upload too, which ends the spinner in both cases.
    if (self) uploading(false);
    co_return address;
}

QCoro::Task<> CreateChatForm::_pickAvatar() {
    QPointer<CreateChatForm> self(this);
    // The bare this is enough because uploadChatPicture calls back only while its owner, here this
    // form, is alive.
    const std::function<void(bool)> uploading = [this](bool on) {
        m_uploading = on;
        refreshAvatar();
    };
    const std::optional<QString> address =
        co_await uploadChatPicture(this, uploading, QStringLiteral("Нет доступа к галерее"));
    if (!self || !address) co_return;
    m_picture = *address;
    // The callback's last refresh ran before m_picture was set, so another one is needed to show
    // the new picture.
    refreshAvatar();
}

QCoro::Task<> CreateChatForm::_create() {
    QPointer<CreateChatForm> self(this);
    // A second tap during a request ends here. Nothing is awaited between this check and the line
    // that sets m_busy, so no other call can slip in between.
    if (m_busy) co_return;
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        toast(this,
              m_channel ? QStringLiteral("Придумай название канала")
                        : QStringLiteral("Придумай название группы"),
              true);
        co_return;
    }
    Api::NewChat details;
    if (m_public) {
        // Checked only for a public chat; a name that is not valid stops the creation before
        // anything is sent. For a private chat the handle stays unset, whatever the field
        // contains.
        const std::optional<QString> handle = chatLinkName(m_handle->text());
        if (!handle) {
            toast(this, QStringLiteral("Ссылка: 4–32 символа, латиница, цифры и _, начинается с буквы"),
                  true);
            co_return;
        }
        details.handle = handle;
    }
    details.title = title;
    details.description = m_description->text().trimmed();
    details.avatarUrl = m_picture;
    QStringList memberIds;
    for (const QJsonObject& user : m_members)
        memberIds.append(idOf(user));
    const QString type = m_channel ? QStringLiteral("channel") : QStringLiteral("group");
    m_busy = true;
    m_button->setLoading(true);
    const auto reply = co_await attempt(Api::createChat(memberIds, type, details));
    // The form may have been closed during the request, so this comes before any member is used.
    if (!self) co_return;
    m_busy = false;
    m_button->setLoading(false);
    if (!reply) {
        // After a failure the form stays open with its fields and members, and since the busy
        // state is already cleared, the button can be tapped again.
        toast(this, reply.error(), true);
        co_return;
    }
    // The chat exists at this point even if some people could not be added. Their names are joined
    // for the message, so two of them read "Аня, Олег"; entries without a readable name are left
    // out.
    QStringList refused;
    for (const QJsonValue& value : reply->value(QLatin1String("skipped")).toArray()) {
        const std::optional<QString> name =
            records::optionalTextOf(value.toObject(), "name", textbounds::kName);
        if (name) refused.append(*name);
    }
    if (!refused.isEmpty())
        toast(this,
              QStringLiteral("Создано. ") + refused.join(QStringLiteral(", ")) +
                  QStringLiteral(" запретил(и) приглашать себя — отправь им ссылку"),
              false, bold(icons::confetti));
    else
        toast(this, m_channel ? QStringLiteral("Канал создан 🎉") : QStringLiteral("Группа создана 🎉"), false,
              bold(icons::confetti));
    // The reply becomes the result of the page. ChatsSearch::compose waits for it and opens the
    // chat it describes.
    closePage(this, QVariant(*reply));
}
