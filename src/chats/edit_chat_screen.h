// Edits a group or channel: picture, title, description and type (public with an @-link, or private).
// A successful save closes the page with the server's updated chat.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <optional>

class AnimatedValue;
class AppTextField;
class Avatar;
class EditTypeTile;
class PrimaryButton;
class QVariantAnimation;
class TextLabel;

class EditChatScreen : public Page {
    Q_OBJECT
public:
    // Milliseconds. A reveal takes this long even when it starts from a half-open box.
    static constexpr int kLinkRevealMs = 220;

    explicit EditChatScreen(QJsonObject chat, QWidget* parent = nullptr);

    bool _isChannel() const;
    bool isPublic() const { return m_public; }
    // The picture as the form holds it now, which may not be saved yet: no value when the record
    // had none, an empty string after removePhoto.
    const std::optional<QString>& avatarPath() const { return m_avatar; }
    bool uploading() const { return m_uploading; }
    bool saving() const { return m_saving; }

    AppTextField* titleField() const { return m_title; }
    AppTextField* descriptionField() const { return m_desc; }
    AppTextField* handleField() const { return m_handle; }
    QWidget* avatarButton() const { return m_avatarButton; }
    QWidget* removePhotoButton() const { return m_removePhoto; }
    PrimaryButton* saveButton() const { return m_save; }
    QWidget* typeTile(bool publicFlag) const;
    QString explanationText() const;

    void setPublic(bool value);
    void removePhoto();
    QCoro::Task<> _pickAvatar();
    QCoro::Task<> _save();

private:
    void buildView();
    QWidget* buildAvatar();
    void refreshAvatar();
    void revealLink(bool shown);

    // The record as it was handed in; edits don't flow back into it. The id for the request and
    // the type are read from here.
    QJsonObject m_chat;
    bool m_public = false;
    std::optional<QString> m_avatar;
    bool m_uploading = false;
    // Up from the moment _save has passed its checks until the reply is in; after a failure it
    // drops, so that saving can be tried again.
    bool m_saving = false;

    // Qt's parent tree owns these widgets; the pointers are set while the view is built and
    // nothing here deletes them.
    Avatar* m_avatarView = nullptr;
    QWidget* m_avatarShade = nullptr;
    QWidget* m_avatarButton = nullptr;
    QWidget* m_removePhoto = nullptr;
    AppTextField* m_title = nullptr;
    AppTextField* m_desc = nullptr;
    AppTextField* m_handle = nullptr;
    QWidget* m_handleBox = nullptr;
    QVariantAnimation* m_reveal = nullptr;
    EditTypeTile* m_privateTile = nullptr;
    EditTypeTile* m_publicTile = nullptr;
    TextLabel* m_explanation = nullptr;
    PrimaryButton* m_save = nullptr;
};
