// The page that publishes a client build for one platform: the installer file, its version, build
// number, notes and mandatory flag, uploaded with a bar that can stop it while the bytes go. The page owns
// its upload: leaving it stops the upload, so nothing is published behind a page that is gone. In its
// text-only mode it changes only the text of the current release.
#pragma once

#include "admin/release_entry.h"
#include "core/api.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <optional>

class AppTextField;
class Pressable;
class PrimaryButton;
class SwitchTile;
class TextLabel;
class UploadBar;
class ReleaseFileFace;

// The version offered after `current`: its last dotted part, when whole, goes up by one ("2.4.9" gives
// "2.4.10"); any other version stays; none gives "1.0.0".
QString nextReleaseVersion(const QString& current);

class ReleasePublishScreen : public SectionPage {
    Q_OBJECT
public:
    struct Installer {
        QString name;
        QString path;
        qint64 size = 0;
    };

    ReleasePublishScreen(QString platform, QJsonObject entry, bool textOnly, QWidget* parent = nullptr);
    ~ReleasePublishScreen() override;

    QString platform() const { return m_platform.key; }
    bool textOnly() const { return m_textOnly; }
    qint64 currentBuild() const { return m_entry.build(); }
    const std::optional<Installer>& file() const { return m_file; }
    std::optional<double> progress() const { return m_progress; }
    bool busy() const { return m_busy; }
    UploadBar* uploadBar() const { return m_bar; }

    QCoro::Task<> pick();
    QCoro::Task<> publish();

private:
    void build();
    void redraw();
    QString nextVersion() const;
    QString confirmBody(qint64 build) const;
    void uploadStopped();

    ReleasePlatform m_platform;
    ReleaseEntry m_entry;
    bool m_textOnly;
    bool m_mandatory;
    std::optional<Installer> m_file;
    std::optional<double> m_progress;
    bool m_busy = false;
    // The running publication's handle; only the publication holding it may change the page.
    UploadCancelHandle m_cancel;

    AppTextField* m_version = nullptr;
    AppTextField* m_build = nullptr;
    AppTextField* m_notes = nullptr;
    SwitchTile* m_mandatorySwitch = nullptr;
    Pressable* m_fileCard = nullptr;
    ReleaseFileFace* m_fileFace = nullptr;
    UploadBar* m_bar = nullptr;
    PrimaryButton* m_publish = nullptr;
};
