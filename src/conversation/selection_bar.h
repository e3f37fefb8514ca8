// The header's form while messages are selected: close, "Выбрано: N", copy, forward and delete.
#pragma once

#include "conversation/message.h"

#include <QList>
#include <QWidget>

class IconButton;
class TextLabel;

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDeleteRed = 0xFFF43F5E;

    explicit SelectionBar(QWidget* parent = nullptr);

    // The loaded messages that are selected, in list order, and how many ids are selected in all.
    void refresh(const QList<Message>& chosen, int count);

    TextLabel* countLabel() const { return m_count; }
    IconButton* copyButton() const { return m_copy; }
    IconButton* forwardButton() const { return m_forward; }
    IconButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    // Selection mode ends (the close button, or the texts were copied).
    void closeRequested();
    void forwardRequested();
    void deleteRequested();

private:
    void copy();

    QList<Message> m_chosen;
    TextLabel* m_count = nullptr;
    IconButton* m_copy = nullptr;
    IconButton* m_forward = nullptr;
    IconButton* m_delete = nullptr;
};
