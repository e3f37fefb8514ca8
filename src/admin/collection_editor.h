// The console's page for one shop collection: its banner, names, colours, sale window, switches and order.
// It closes with true after a save or a delete; left otherwise it gives nothing and sends nothing.
#pragma once

#include "ui/section_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <optional>

class AdminOutlineButton;
class PrimaryButton;
class ShopDateRow;
class ShopFormField;
class ShopMediaFrame;
class SwitchTile;
class UploadBar;

// A collection as the catalogue lists it and the editor sends it.
struct AdminCollection {
    static constexpr const char* kColor1 = "#7C6CFF";
    static constexpr const char* kColor2 = "#0B0B14";
    // The colours of the map's `colors`, each falling back on its own.
    static QString color1(const QJsonObject& map);
    static QString color2(const QJsonObject& map);
};

class CollectionEditor : public SectionPage {
    Q_OBJECT
public:
    // An empty collection: a new one.
    explicit CollectionEditor(QJsonObject collection, QWidget* parent = nullptr);

    bool isNew() const { return m_isNew; }
    std::optional<QString> banner() const { return m_banner; }
    QString bannerKind() const { return m_bannerKind; }
    bool uploading() const { return m_uploading; }
    bool saving() const { return m_saving; }

    ShopFormField* field(const QString& label) const;
    ShopMediaFrame* bannerFrame() const { return m_frame; }
    UploadBar* uploadBar() const { return m_bar; }
    AdminOutlineButton* bannerButton() const { return m_bannerButton; }
    ShopDateRow* dateRow(const QString& label) const;
    SwitchTile* switchRow(const QString& title) const;
    PrimaryButton* saveButton() const { return m_save; }
    QWidget* deleteButton() const { return m_delete; }

private:
    void build();
    void refresh();
    QCoro::Task<> chooseDate(std::optional<QDateTime>* time);
    QCoro::Task<> pick();
    QCoro::Task<> save();
    QCoro::Task<> remove();
    QJsonObject collectionMap() const;

    QJsonObject m_src;
    bool m_isNew;
    std::optional<QString> m_banner;
    QString m_bannerKind;
    std::optional<QDateTime> m_from, m_until;
    bool m_active, m_featured;
    bool m_uploading = false;
    bool m_saving = false;

    QList<ShopFormField*> m_fields;
    QList<ShopDateRow*> m_dateRows;
    QList<SwitchTile*> m_switches;
    ShopMediaFrame* m_frame = nullptr;
    UploadBar* m_bar = nullptr;
    AdminOutlineButton* m_bannerButton = nullptr;
    PrimaryButton* m_save = nullptr;
    QWidget* m_delete = nullptr;
};
