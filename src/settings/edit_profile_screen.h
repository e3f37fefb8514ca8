// The own-profile editor: avatar, square cover (photo, or video with premium), names, bio, handle, phone
// and birthday. Media go up as soon as they are picked; everything reaches the profile only on save, which
// waits (both save actions disabled) while an upload runs, so it never sends an address about to change.
#pragma once

#include "ui/page.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class AppTextField;
class Avatar;
class EditProfileCoverPreview;
class EditProfileDoneAction;
class PrimaryButton;
class QVBoxLayout;
class TextLabel;

class EditProfileScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kBioLimit = 140;
    static constexpr int kBioLimitPremium = 300;
    static constexpr qint64 kMaxCoverVideoMs = 15500;
    static constexpr int kCoverVideoPickSec = 15;

    explicit EditProfileScreen(QWidget* parent = nullptr);

    // Tests: what "today" is, and how a picked video's length is measured.
    using TodayFn = std::function<QDate()>;
    using VideoLengthFn = std::function<QCoro::Task<std::optional<qint64>>(QString)>;
    void setToday(TodayFn today) { m_today = std::move(today); }
    void setVideoLength(VideoLengthFn measure) { m_videoLength = std::move(measure); }

    int _bioLimit() const;
    // The date the birthday picker opens on when no birthday is set: today eighteen years back (a
    // 29 February becomes the 28th).
    static QDate defaultBirthdayStart(const QDate& today);

    // What the page holds now.
    const std::optional<QString>& avatarUrl() const { return m_avatarUrl; }
    const std::optional<QString>& coverUrl() const { return m_coverUrl; }
    const std::optional<QString>& coverKind() const { return m_coverKind; }
    const std::optional<QDate>& birthday() const { return m_birthday; }
    bool avatarUploading() const { return m_avatarUploading; }
    bool coverBusy() const { return m_coverBusy; }
    bool saving() const { return m_saving; }
    bool coverChanged() const { return m_coverChanged; }
    // False while saving or while a picture or video is still going up.
    bool canSave() const;

    AppTextField* firstNameField() const { return m_firstName; }
    AppTextField* lastNameField() const { return m_lastName; }
    AppTextField* bioField() const { return m_bio; }
    AppTextField* handleField() const { return m_handle; }
    AppTextField* phoneField() const { return m_phone; }
    TextLabel* bioCounter() const { return m_bioCounter; }
    QWidget* avatarButton() const { return m_avatarButton; }
    QWidget* coverPhotoButton() const { return m_coverPhoto; }
    QWidget* coverVideoButton() const { return m_coverVideo; }
    QWidget* coverRemoveButton() const { return m_coverRemove; }
    QWidget* birthdayTile() const { return m_birthdayTile; }
    QWidget* doneAction() const;
    PrimaryButton* saveButton() const { return m_save; }

    void removeCover();
    void clearBirthday();
    QCoro::Task<> _pickAvatar();
    QCoro::Task<> _pickCoverPhoto();
    QCoro::Task<> _pickCoverVideo();
    QCoro::Task<> _pickBirthday();
    QCoro::Task<> _save();

private:
    void buildView();
    QWidget* buildAvatar();
    QWidget* buildCoverCard();
    QWidget* buildContacts();
    void refreshAvatar();
    void refreshCover();
    void refreshBioCounter();
    void refreshBirthday();
    void refreshSaveActions();
    QCoro::Task<std::optional<QString>> upload(QString path);

    TodayFn m_today;
    VideoLengthFn m_videoLength;

    std::optional<QDate> m_birthday;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_coverUrl;
    std::optional<QString> m_coverKind;
    std::optional<QString> m_coverLocal;
    bool m_avatarUploading = false;
    bool m_saving = false;
    bool m_coverBusy = false;
    bool m_coverChanged = false;

    EditProfileDoneAction* m_done = nullptr;
    Avatar* m_avatar = nullptr;
    QWidget* m_avatarBadge = nullptr;
    QWidget* m_avatarButton = nullptr;
    EditProfileCoverPreview* m_coverPreview = nullptr;
    QWidget* m_coverPhoto = nullptr;
    QWidget* m_coverVideo = nullptr;
    QWidget* m_coverRemove = nullptr;
    AppTextField* m_firstName = nullptr;
    AppTextField* m_lastName = nullptr;
    AppTextField* m_bio = nullptr;
    TextLabel* m_bioCounter = nullptr;
    AppTextField* m_handle = nullptr;
    AppTextField* m_phone = nullptr;
    QVBoxLayout* m_birthdayHolder = nullptr;
    QWidget* m_birthdayTile = nullptr;
    PrimaryButton* m_save = nullptr;
};
