// Whom to give to: the people of the private chats at once, anyone else by name or handle.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class AppSheet;
class LazyList;
class RecipientModel;
class TextLabel;

namespace shop {
class SearchController;
class SearchField;
} // namespace shop

struct ShopRecipient {
    QString id;
    QString name;
};

// The person tapped, or nothing when the sheet is dismissed.
QCoro::Task<std::optional<ShopRecipient>> pickRecipient(QWidget* context, QString title);

// Picks a person, then opens the gift catalogue for them.
QCoro::Task<void> giftToFriend(QWidget* context);

// The picker's content: the title, the search field and the people, 70 % of the window high.
class RecipientSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kShare = 0.7;

    RecipientSheet(const QString& title, AppSheet* sheet, QWidget* parent = nullptr);

    RecipientModel* model() const { return m_model; }
    shop::SearchField* searchField() const { return m_field; }
    LazyList* list() const { return m_list; }
    // The centred line shown instead of an empty list; empty while people are listed.
    QString emptyText() const;
    // The name a person is listed and picked under: display name, else user name, else nothing.
    static QString nameOf(const QJsonObject& person);

    // The search field's text changed (typed or cleared).
    void search(const QString& text);
    // Closes the sheet with this person.
    void pick(const QJsonObject& person);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void showPeople();
    QWidget* bindRow(QWidget* row, int index);

    AppSheet* m_sheet;
    RecipientModel* m_model;
    shop::SearchController* m_controller;
    shop::SearchField* m_field;
    LazyList* m_list;
    TextLabel* m_empty;
    QList<QJsonObject> m_people;
};
