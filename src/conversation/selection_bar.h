// The header's form while messages are selected: close, "Выбрано: N", copy, forward and delete.
#pragma once

#include <QWidget>

class ChatScreen;
class IconButton;
class TextLabel;

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDeleteRed = 0xFFF43F5E;

    explicit SelectionBar(ChatScreen* screen, QWidget* parent = nullptr);

    void refresh();

    TextLabel* countLabel() const { return m_count; }
    IconButton* copyButton() const { return m_copy; }
    IconButton* forwardButton() const { return m_forward; }
    IconButton* deleteButton() const { return m_delete; }

private:
    void copy();

    ChatScreen* m_screen;
    TextLabel* m_count = nullptr;
    IconButton* m_copy = nullptr;
    IconButton* m_forward = nullptr;
    IconButton* m_delete = nullptr;
};
