// A tick box in front of its label, toggled by a tap anywhere on the row; dialogs put it under their body.
#pragma once

#include <QString>
#include <QWidget>

class CheckRow : public QWidget {
    Q_OBJECT
public:
    explicit CheckRow(const QString& label, QWidget* parent = nullptr);

    bool checked() const { return m_checked; }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {260, 40}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_checked = false;
};
