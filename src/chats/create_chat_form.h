// The form that creates a group or a channel: picture, title, description, public or private type with
// its link name, and the first members. Closes with the new chat's map.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

// Picks one picture, scales it for a chat and uploads it. `uploading` hears true when the upload starts and
// false when it ends, only while `owner` lives. Failures are toasted over the owner: `pickRefusal` when the
// picker refuses (the error's own text when empty), the server's text otherwise. The uploaded address, or
// none.
QCoro::Task<std::optional<QString>> uploadChatPicture(QWidget* owner, std::function<void(bool)> uploading,
                                                      QString pickRefusal = {});

class AppTextField;
class Avatar;
class PrimaryButton;
class QVBoxLayout;
class SectionCard;
class Spinner;
class TextLabel;
class TypeChoiceRow;

// The link name a person typed, trimmed and without its first "@", when it is a valid one: a Latin
// letter, then 3 to 31 Latin letters, digits or underscores. Nothing otherwise.
std::optional<QString> chatLinkName(const QString& typed);

class CreateChatForm : public Page {
    Q_OBJECT
public:
    explicit CreateChatForm(bool channel, QWidget* parent = nullptr);

    bool _ch() const { return m_channel; }
    bool isPublic() const { return m_public; }
    bool busy() const { return m_busy; }
    bool uploading() const { return m_uploading; }
    const std::optional<QString>& picture() const { return m_picture; }
    const QList<QJsonObject>& members() const { return m_members; }

    AppTextField* titleField() const { return m_title; }
    AppTextField* descriptionField() const { return m_description; }
    AppTextField* handleField() const { return m_handle; }
    PrimaryButton* createButton() const { return m_button; }
    QString membersLabel() const;

    void setPublic(bool value);
    void removeMember(const QString& userId);
    QCoro::Task<> _pickMembers();
    QCoro::Task<> _pickAvatar();
    QCoro::Task<> _create();

private:
    void buildView();
    void rebuildMembers();
    void refreshAvatar();

    bool m_channel;
    bool m_public = false;
    bool m_busy = false;
    bool m_uploading = false;
    std::optional<QString> m_picture;
    QList<QJsonObject> m_members;

    Avatar* m_avatar = nullptr;
    Spinner* m_avatarSpinner = nullptr;
    AppTextField* m_title = nullptr;
    AppTextField* m_description = nullptr;
    AppTextField* m_handle = nullptr;
    QWidget* m_handleBox = nullptr;
    TypeChoiceRow* m_privateRow = nullptr;
    TypeChoiceRow* m_publicRow = nullptr;
    TextLabel* m_membersLabel = nullptr;
    QVBoxLayout* m_membersColumn = nullptr;
    PrimaryButton* m_button = nullptr;
};

// The two faces of the form.
CreateChatForm* createGroupScreen();
CreateChatForm* createChannelScreen();
