// Call records in a bubble: the title, the status line and the call-back button.
#pragma once

#include "conversation/message.h"

#include <QWidget>
#include <functional>

// "0:59", "75:03": whole minutes and two-digit seconds of the milliseconds, rounded to a second.
QString fmtDur(qint64 ms);
// "Исходящий звонок", "Пропущенный видеозвонок", "Линия занята", ...
QString callTitle(const Message& m);
// The call map of a record; empty when absent or not a map.
QJsonObject callOf(const Message& m);
bool isBadCall(const QJsonObject& call);

class CallContent : public QWidget {
    Q_OBJECT
public:
    // onCall gets the record's video flag; null where calls are not possible (no button then).
    CallContent(const Message& m, bool mine, std::function<void(bool video)> onCall,
                QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QColor statusColour() const;
    char32_t statusIcon() const;
    QWidget* callButton() const { return m_button; }
    QSize sizeHint() const override { return {232, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_mine;
    bool m_bad;
    bool m_video;
    QString m_title;
    QString m_subtitle;
    QWidget* m_button = nullptr;
};
