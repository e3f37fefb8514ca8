// The pieces both shop editors build their forms from: the black media frame, the labelled field and the
// date row.
#pragma once

#include "ui/text_field.h"
#include "ui/tiles.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class DialogAction;
class IconButton;
class TextLabel;

// A black rounded box of a fixed width-to-height ratio: the shop media of an address, or a centred hint.
class ShopMediaFrame : public QWidget {
    Q_OBJECT
public:
    ShopMediaFrame(double ratio, QWidget* parent = nullptr);

    // Nothing or an empty address shows the hint.
    void setMedia(const std::optional<QString>& url, const QString& kind,
                  const std::optional<QString>& preview, bool cover, const QString& hint);
    void setRatio(double ratio);
    // The ShopMedia shown, or null while the hint shows.
    QWidget* media() const { return m_media; }
    QString hint() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    double m_ratio;
    QWidget* m_media = nullptr;
    TextLabel* m_hint;
    std::optional<QString> m_url, m_preview;
    QString m_kind;
    bool m_cover = true;
};

// A label over a filled text field with its hint.
class ShopFormField : public QWidget {
    Q_OBJECT
public:
    ShopFormField(const QString& label, const QString& text, const QString& hint = {}, int lines = 1,
                  std::optional<KeyboardKind> keyboard = std::nullopt, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString text() const { return m_field->text(); }
    QString trimmed() const { return m_field->text().trimmed(); }
    void setText(const QString& text) { m_field->setText(text); }
    AppTextField* field() const { return m_field; }

private:
    QString m_label;
    AppTextField* m_field;
};

// A row with its label, the time (or the empty text) under it, a clear button while a time is set
// (when clearing is offered) and "Выбрать".
class ShopDateRow : public ListRow {
    Q_OBJECT
public:
    ShopDateRow(const QString& label, const QString& emptyText, bool clearable, QWidget* parent = nullptr);

    void setTime(const std::optional<QDateTime>& time);
    std::optional<QDateTime> time() const { return m_time; }

    IconButton* clearButton() const { return m_clear; }
    DialogAction* chooseButton() const { return m_choose; }

Q_SIGNALS:
    // "Выбрать" was pressed.
    void chooseRequested();
    // The clear button was pressed.
    void cleared();

private:
    QString m_empty;
    std::optional<QDateTime> m_time;
    IconButton* m_clear = nullptr;
    DialogAction* m_choose;
};

// A switch row without an icon.
SwitchTile* shopSwitchRow(const QString& title, bool value, std::function<void(bool)> onChange);

// The row of an editor's form named `name` (fields by their label, date rows and switches by their title).
template <typename Row, typename NameOf>
Row* shopFormRow(const QList<Row*>& rows, const QString& name, NameOf nameOf) {
    for (Row* row : rows)
        if ((row->*nameOf)() == name) return row;
    return nullptr;
}
